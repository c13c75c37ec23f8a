#pragma once

#include "platform/ui/core/View.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kw {

class ActionSheet;
class AlertButton;
class Label;

// Told which button of an action sheet was touched. Held weakly: a sheet outliving its delegate
// tells no one.
class ActionSheetDelegate {
public:
    virtual ~ActionSheetDelegate() = default;
    virtual void clickedButtonAtIndex(ActionSheet& actionSheet, int buttonIndex) = 0;
    // After the sheet has slid away.
    virtual void didDismissWithButtonIndex(ActionSheet&, int) { }
};

// A menu of choices sliding up from the bottom of the window over a dimmed screen: an optional
// title, then full-width buttons. Buttons are numbered in the order shown: the destructive one
// (red) first when there is one, then the others, then cancel, set apart at the bottom.
//
// The sheet is the view that covers the window while it shows; the window holds it, so a screen
// need not keep it. Main thread.
class ActionSheet : public View {
public:
    static std::shared_ptr<ActionSheet> create(std::optional<std::string> title, std::weak_ptr<ActionSheetDelegate> delegate,
                                               std::optional<std::string> cancelButtonTitle,
                                               std::optional<std::string> destructiveButtonTitle,
                                               std::vector<std::string> otherButtonTitles = {});
    ActionSheet();
    ~ActionSheet() override;

    const std::optional<std::string>& title() const { return m_title; }
    void setTitle(std::optional<std::string> title) { m_title = std::move(title); }
    void setDelegate(std::weak_ptr<ActionSheetDelegate> delegate) { m_delegate = std::move(delegate); }

    // Adds a button before the cancel button; its index.
    int addButtonWithTitle(std::string title);
    int numberOfButtons() const { return int(m_buttonTitles.size()); }
    // The title of a button, or the empty string when there is no such button.
    std::string buttonTitleAtIndex(int index) const;
    int cancelButtonIndex() const { return m_hasCancelButton ? numberOfButtons() - 1 : -1; }
    int destructiveButtonIndex() const { return m_hasDestructiveButton ? 0 : -1; }
    int firstOtherButtonIndex() const;

    // Slides up over the window `view` is in (the key window when it is in none).
    void showInView(View& view);
    bool isVisible() const { return m_visible; }
    // Tells the delegate which button was touched (as a tap on it does), then slides away.
    void dismissWithClickedButtonIndex(int buttonIndex, bool animated);

    // The sliding panel and the button for an index (null when not shown or no such button).
    const std::shared_ptr<View>& panel() const { return m_panel; }
    std::shared_ptr<View> buttonAtIndex(int index) const;

    static constexpr double animationDuration = 0.3;

    // Escape closes the sheet as its cancel button does; while it shows, no key reaches the
    // screen under it.
    bool performCommand(KeyCommand command) override;

    void touchesBegan(const TouchList&, const Event&) override { }
    void touchesMoved(const TouchList&, const Event&) override { }
    void touchesEnded(const TouchList&, const Event&) override { }
    void touchesCancelled(const TouchList&, const Event&) override { }

private:
    // Builds the panel for the window's width; its height.
    double buildPanel(double width);

    std::optional<std::string> m_title;
    std::weak_ptr<ActionSheetDelegate> m_delegate;
    std::vector<std::string> m_buttonTitles;
    bool m_hasCancelButton = false;
    bool m_hasDestructiveButton = false;
    bool m_visible = false;
    std::shared_ptr<View> m_dim;
    std::shared_ptr<View> m_panel;
    std::vector<std::shared_ptr<AlertButton>> m_buttons;
};

} // namespace kw
