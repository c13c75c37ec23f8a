#pragma once

#include "platform/foundation/Result.h"
#include "platform/ui/core/Geometry.h"
#include "platform/ui/core/KeyEvent.h"
#include "platform/ui/core/Orientation.h"

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kw {

class AppLauncher;

// One line of a steps file, the way `kitewing snapshot --steps` and `kitewing run --steps` drive
// the app as a user would:
//
//   tab N                      select the N-th tab slot (1 is the first; "More" is the last slot)
//   tap X Y                    tap at window point (X, Y)
//   drag X1 Y1 X2 Y2 MS        press at (X1, Y1), move to (X2, Y2) over MS milliseconds, lift
//   wait MS                    let MS milliseconds pass (timers, animations, downloads run)
//   rotate left|right|portrait the device lies on its left or right side, or stands upright
//   type TEXT                  type TEXT (everything after "type ") into the focused field
//   key NAME                   press a key by its GDK name, with any modifiers joined by '+':
//                              key Tab, key shift+Tab, key Escape, key ctrl+Left, key ctrl+a
//   shot NAME                  write the screen as NAME.png into the output folder
//
// Blank lines and lines starting with # are skipped.
struct Step {
    enum class Kind { Tab, Tap, Drag, Wait, Rotate, Type, Key, Shot };

    Kind kind = Kind::Wait;
    int line = 0;          // 1-based line in the file, for messages
    int tab = 0;           // tab: the slot, 1-based as written
    Point from;            // tap, drag
    Point to;              // drag
    double seconds = 0;    // wait, drag
    InterfaceOrientation orientation = InterfaceOrientation::Portrait;
    std::string text;      // type: the text; shot: the picture's name
    KeyEvent key;          // key
};

// The steps of a whole file, or the first mistake as "line N: what is wrong". Nothing runs
// before the whole file has been read, so a mistake on line 40 costs no half-played run.
Result<std::vector<Step>> parseSteps(std::string_view text);
// The same from a file; an unreadable file is a mistake too ("cannot read ...").
Result<std::vector<Step>> readSteps(const std::filesystem::path& path);

// What plays the steps: the headless screen of `kitewing snapshot` or the real window of
// `kitewing run`. Positions are window points.
class StepDriver {
public:
    virtual ~StepDriver() = default;

    // How many tab slots the app shows now (0 while it has no tab bar).
    virtual int tabCount() const = 0;
    // `slot` is 0-based.
    virtual void selectTab(int slot) = 0;
    virtual void tap(Point location) = 0;
    virtual void drag(Point from, Point to, double seconds) = 0;
    virtual void wait(double seconds) = 0;
    virtual void rotate(InterfaceOrientation orientation) = 0;
    virtual void type(std::string_view text) = 0;
    virtual void key(const KeyEvent& key) = 0;
    // Writes the screen as `name`.png; the path written, or why not.
    virtual Result<std::filesystem::path> shot(const std::string& name) = 0;
    // False once the app has gone (the user closed the window): the rest is not played.
    virtual bool isRunning() const { return true; }
};

// A driver of the launched app: its tab slots are the app's tab bar's.
class AppStepDriver : public StepDriver {
public:
    explicit AppStepDriver(AppLauncher& launcher)
        : m_launcher(launcher)
    {
    }
    int tabCount() const override;
    void selectTab(int slot) override;

protected:
    AppLauncher& m_launcher;
};

// Checks what can only be checked against the running app (a tab beyond the slots it has)
// before anything is played: "line N: ...".
Status checkSteps(const std::vector<Step>& steps, const StepDriver& driver);

// Plays the steps in order; stops at the first shot that cannot be written ("line N: ...").
// `wrote` hears each picture written.
Status playSteps(const std::vector<Step>& steps, StepDriver& driver,
                 const std::function<void(const std::filesystem::path&)>& wrote = nullptr);

} // namespace kw
