/*
 * Builds rows by index arithmetic alone, so every run yields the same ones: words come from a
 * fixed list of 14, and each thumbnail is a gradient whose colours shift with the row index.
 */
#include "ListRows.h"

#include "platform/ui/drawing/ImageCanvas.h"

namespace kw::bench {

std::vector<ListRow> makeListRows(int count)
{
    static const char* words[] = {"council", "harbour", "weather", "market", "festival", "library", "election",
                                  "bridge", "season", "river", "school", "museum", "station", "garden"};
    std::vector<ListRow> rows;
    for (int i = 0; i < count; ++i) {
        ListRow row;
        // Titles of one and two lines, summaries long enough to wrap past two lines.
        int titleWords = 3 + (i * 7) % 9;
        for (int w = 0; w < titleWords; ++w)
            row.title += std::string(w ? " " : "") + words[(i + w * 3) % 14];
        for (int w = 0; w < 40; ++w)
            row.summary += std::string(w ? " " : "") + words[(i * 5 + w) % 14];
        row.date = "Mon, 07 Mar 2011 21:0" + std::to_string(i % 10) + ":00 GMT";
        // Every third row (0, 3, 6 and on) gets a 75 x 49.5 thumbnail, the rest 75 x 75.
        ImageCanvas canvas({thumbnailBox, thumbnailBox * (i % 3 == 0 ? 0.66 : 1.0)});
        Size size = canvas.size();
        canvas.context().fillLinearGradient({{0, 0}, size}, {0, 0}, {size.width, size.height},
                                            {{0, Colour::rgb255(40 + i % 200, 90, 160)}, {1, Colour::rgb255(230, 200, 60 + i % 190)}});
        row.thumbnail = canvas.takeImage();
        rows.push_back(std::move(row));
    }
    return rows;
}

} // namespace kw::bench
