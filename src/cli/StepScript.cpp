/*
 * Turns a hand-written steps file into Step values, checks them against the running app, and plays
 * them on a StepDriver. readSteps reads the file and hands its text to parseSteps, which stops at
 * the first bad line with a "line N: ..." message, so nothing is played from a partly valid file.
 * checkSteps then compares tab numbers with the driver's current tab count, and playSteps sends
 * each step to the driver in order. AppStepDriver takes its tab slots from the launcher's tab bar
 * controller.
 */
#include "cli/StepScript.h"

#include "platform/ui/containers/TabBarController.h"
#include "shell/AppLauncher.h"

#include "platform/foundation/FileSystem.h"
#include "platform/ui/containers/TabBarController.h"

#include <charconv>
#include <cmath>
#include <map>
#include <optional>
#include <tuple>

namespace kw {

namespace {

// The window is 320 x 480 points, 480 x 320 on its side: a point beyond 480 is a typing mistake.
constexpr double largestCoordinate = 480;
// Drags are checked from 1 to this, so a drag of 0 ms is refused, while a wait may be 0.
constexpr long longestDrag = 60'000;     // ms
constexpr long longestWait = 600'000;    // ms: ten minutes
// Steps files are written by hand; a megabyte is far beyond any of them.
constexpr std::uint64_t largestFile = 1 << 20;

// Splits on spaces and tabs only, and a run of them yields no empty word: "tap  10\t20" gives
// three words. The views point into `line`, which must outlive them.
std::vector<std::string_view> words(std::string_view line)
{
    std::vector<std::string_view> found;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
            ++i;
        std::size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t')
            ++i;
        if (i > start)
            found.push_back(line.substr(start, i - start));
    }
    return found;
}

// from_chars must use up the whole word: "12px" fails because parsing stops before "px", and a
// leading '+' is refused. "inf" and "nan" do parse, so the isfinite test is what rejects them.
std::optional<double> number(std::string_view word)
{
    double value = 0;
    auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
    if (error != std::errc() || end != word.data() + word.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// "1.5" stops at the '.', so it is not whole. A value too large for a long comes back as an error,
// not a clamped number.
std::optional<long> wholeNumber(std::string_view word)
{
    long value = 0;
    auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
    if (error != std::errc() || end != word.data() + word.size())
        return std::nullopt;
    return value;
}

// A picture's name becomes a file in the output folder: nothing that leads elsewhere or hides.
bool isSafeName(std::string_view name)
{
    // A leading dot is refused, so "." and ".." cannot be names. No slash is allowed, so a name
    // cannot reach another folder. The length limit is 100 characters.
    if (name.empty() || name.size() > 100 || name.front() == '.')
        return false;
    for (char c : name) {
        bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.';
        if (!allowed)
            return false;
    }
    return true;
}

// Holds one line's command and arguments. Each check writes its message into `error` and reports
// failure, and the caller passes that message to `fail`.
struct LineParser {
    std::string_view command;
    std::vector<std::string_view> arguments;
    std::string error;

    bool expectCount(std::size_t count, const char* usage)
    {
        if (arguments.size() == count)
            return true;
        // For example "tap needs X Y" when arguments are missing, or "tap takes only X Y" when
        // there are extra ones.
        error = std::string(command) + (arguments.size() < count ? " needs " : " takes only ") + usage;
        return false;
    }

    // The caller must already have checked the count, so that at + 1 is a valid index. X is
    // checked first, so when both are wrong only X is reported. Both axes share the 0 to 480
    // range, whatever the orientation.
    std::optional<Point> point(std::size_t at, const char* xName, const char* yName)
    {
        auto x = number(arguments[at]);
        auto y = number(arguments[at + 1]);
        for (auto [value, word, name] : {std::tuple{x, arguments[at], xName}, std::tuple{y, arguments[at + 1], yName}}) {
            if (!value) {
                error = std::string(command) + ": " + name + " '" + std::string(word) + "' is not a number";
                return std::nullopt;
            }
            if (*value < 0 || *value > largestCoordinate) {
                error = std::string(command) + ": " + name + " " + std::string(word) + " is off the screen (window points, 0 to 480)";
                return std::nullopt;
            }
        }
        return Point{*x, *y};
    }

    std::optional<long> milliseconds(std::string_view word, long least, long most)
    {
        auto value = wholeNumber(word);
        if (!value) {
            error = std::string(command) + ": '" + std::string(word) + "' is not a whole number of milliseconds";
            return std::nullopt;
        }
        // Both bounds are inclusive.
        if (*value < least || *value > most) {
            error = std::string(command) + ": " + std::string(word) + " ms is out of range (" + std::to_string(least) + " to " +
                    std::to_string(most) + ")";
            return std::nullopt;
        }
        return value;
    }
};

} // namespace

Result<std::vector<Step>> parseSteps(std::string_view text)
{
    std::vector<Step> steps;
    std::map<std::string, int> shotLines;
    int lineNumber = 0;
    std::size_t position = 0;
    // The `<=` lets a last line with no newline be read. Text ending in '\n' gives one more, empty
    // line, which is skipped, and empty text gives an empty list.
    while (position <= text.size()) {
        std::size_t end = text.find('\n', position);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(position, end - position);
        position = end + 1;
        ++lineNumber;
        // Handles files with Windows line endings.
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);

        auto found = words(line);
        // A comment's '#' must start its first word, though spaces before it are allowed. The
        // words function never returns an empty word, so front() is safe here.
        if (found.empty() || found.front().front() == '#')
            continue;
        auto fail = [&](const std::string& message) {
            return Result<std::vector<Step>>::failure("line " + std::to_string(lineNumber) + ": " + message);
        };
        if (line.find('\0') != std::string_view::npos)
            return fail("holds a NUL character");

        // The arguments are views into `line`, which is valid only during this loop pass.
        LineParser parser{found.front(), {found.begin() + 1, found.end()}, {}};
        Step step;
        step.line = lineNumber;
        const auto& command = parser.command;
        if (command == "tab") {
            step.kind = Step::Kind::Tab;
            if (!parser.expectCount(1, "the tab's number, 1 for the first"))
                return fail(parser.error);
            auto slot = wholeNumber(parser.arguments[0]);
            // Only the largest number a tab bar can hold is checked here. checkSteps compares the
            // number with the tabs the app actually shows.
            if (!slot || *slot < 1 || *slot > static_cast<long>(TabBarController::maximumSlots))
                return fail("tab: '" + std::string(parser.arguments[0]) + "' is not a tab number (1 to " +
                            std::to_string(TabBarController::maximumSlots) + ")");
            step.tab = static_cast<int>(*slot);
        } else if (command == "tap") {
            step.kind = Step::Kind::Tap;
            if (!parser.expectCount(2, "X Y"))
                return fail(parser.error);
            auto at = parser.point(0, "X", "Y");
            if (!at)
                return fail(parser.error);
            step.from = *at;
        } else if (command == "drag") {
            step.kind = Step::Kind::Drag;
            if (!parser.expectCount(5, "X1 Y1 X2 Y2 MS"))
                return fail(parser.error);
            auto from = parser.point(0, "X1", "Y1");
            if (!from)
                return fail(parser.error);
            auto to = parser.point(2, "X2", "Y2");
            if (!to)
                return fail(parser.error);
            auto duration = parser.milliseconds(parser.arguments[4], 1, longestDrag);
            if (!duration)
                return fail(parser.error);
            step.from = *from;
            step.to = *to;
            // 250 ms becomes 0.25 seconds.
            step.seconds = static_cast<double>(*duration) / 1000;
        } else if (command == "wait") {
            step.kind = Step::Kind::Wait;
            if (!parser.expectCount(1, "MS, the milliseconds to wait"))
                return fail(parser.error);
            auto duration = parser.milliseconds(parser.arguments[0], 0, longestWait);
            if (!duration)
                return fail(parser.error);
            step.seconds = static_cast<double>(*duration) / 1000;
        } else if (command == "rotate") {
            step.kind = Step::Kind::Rotate;
            if (!parser.expectCount(1, "left, right or portrait"))
                return fail(parser.error);
            auto side = parser.arguments[0];
            if (side == "left")
                step.orientation = InterfaceOrientation::LandscapeLeft;
            else if (side == "right")
                step.orientation = InterfaceOrientation::LandscapeRight;
            else if (side == "portrait")
                step.orientation = InterfaceOrientation::Portrait;
            else
                return fail("rotate: '" + std::string(side) + "' is not left, right or portrait");
        } else if (command == "type") {
            step.kind = Step::Kind::Type;
            // Everything after "type " is the text, inner spaces and all.
            auto start = static_cast<std::size_t>(command.data() - line.data()) + command.size();
            if (start < line.size())
                ++start;
            step.text = std::string(line.substr(start));
            if (step.text.empty())
                return fail("type needs the text to type");
        } else if (command == "key") {
            step.kind = Step::Kind::Key;
            if (!parser.expectCount(1, "NAME, the key (Escape, Tab, shift+Tab, ctrl+Left...)"))
                return fail(parser.error);
            auto key = KeyEvent::parse(parser.arguments[0]);
            if (!key)
                return fail("key: '" + std::string(parser.arguments[0]) +
                            "' is not a key (a GDK key name such as Escape, Tab, Down, Page_Down, F5 or a, after any of ctrl+, shift+, alt+)");
            step.key = *key;
        } else if (command == "shot") {
            step.kind = Step::Kind::Shot;
            if (!parser.expectCount(1, "NAME, the picture's name"))
                return fail(parser.error);
            std::string name(parser.arguments[0]);
            // ".png" is removed only when something comes before it, so "a.png" becomes "a". A
            // bare ".png" is kept and then refused for its leading dot.
            if (name.size() > 4 && name.ends_with(".png"))
                name.resize(name.size() - 4);
            if (!isSafeName(name))
                return fail("shot: '" + std::string(parser.arguments[0]) +
                            "' cannot name a picture (letters, digits, -, _ and ., not starting with .)");
            // A second picture of one name would silently replace the first.
            if (auto [earlier, fresh] = shotLines.emplace(name, lineNumber); !fresh)
                return fail("shot: " + name + ".png is already written by line " + std::to_string(earlier->second));
            step.text = name;
        } else {
            return fail("unknown step '" + std::string(command) + "' (the steps are tab, tap, drag, wait, rotate, type, key and shot)");
        }
        steps.push_back(std::move(step));
    }
    return steps;
}

// Errors from readFileBytes, including a file over the limit, are passed on unchanged. The bytes
// are then read as chars.
Result<std::vector<Step>> readSteps(const std::filesystem::path& path)
{
    auto bytes = readFileBytes(path, largestFile);
    if (!bytes)
        return Result<std::vector<Step>>::failure(bytes.error());
    const auto& data = bytes.value();
    return parseSteps(std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
}

Status checkSteps(const std::vector<Step>& steps, const StepDriver& driver)
{
    int count = driver.tabCount();
    for (const auto& step : steps) {
        if (step.kind == Step::Kind::Tab && step.tab > count) {
            return Status::failure("line " + std::to_string(step.line) + ": tab " + std::to_string(step.tab) + ": the app shows " +
                                   (count == 0 ? std::string("no tabs") : std::to_string(count) + (count == 1 ? " tab" : " tabs")));
        }
    }
    return Status::success();
}

// When the driver stops running, the remaining steps are skipped and the result is still success.
// Only a shot that cannot be written ends the run with a failure.
Status playSteps(const std::vector<Step>& steps, StepDriver& driver, const std::function<void(const std::filesystem::path&)>& wrote)
{
    for (const auto& step : steps) {
        if (!driver.isRunning())
            break;
        switch (step.kind) {
        case Step::Kind::Tab:
            // The steps file counts tabs from 1, the driver from 0.
            driver.selectTab(step.tab - 1);
            break;
        case Step::Kind::Tap:
            driver.tap(step.from);
            break;
        case Step::Kind::Drag:
            driver.drag(step.from, step.to, step.seconds);
            break;
        case Step::Kind::Wait:
            driver.wait(step.seconds);
            break;
        case Step::Kind::Rotate:
            driver.rotate(step.orientation);
            break;
        case Step::Kind::Type:
            driver.type(step.text);
            break;
        case Step::Kind::Key:
            driver.key(step.key);
            break;
        case Step::Kind::Shot: {
            auto written = driver.shot(step.text);
            if (!written)
                return Status::failure("line " + std::to_string(step.line) + ": shot " + step.text + ": " + written.error());
            // `wrote` defaults to nullptr, so it is called only when given.
            if (wrote)
                wrote(written.value());
            break;
        }
        }
    }
    return Status::success();
}

int AppStepDriver::tabCount() const
{
    // Gives 0 while the launcher has no tab bar controller.
    auto* tabs = m_launcher.tabBarController();
    return tabs ? static_cast<int>(tabs->slotViewControllers().size()) : 0;
}

void AppStepDriver::selectTab(int slot)
{
    // Does nothing when there is no tab bar yet.
    if (auto* tabs = m_launcher.tabBarController())
        tabs->setSelectedIndex(slot);
}

} // namespace kw
