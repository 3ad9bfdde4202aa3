// The window's Tab order: a fixed cycle through its controls that passes over those that cannot
// take the focus, and keeps every button of a choice a stop until the choice first changes.
#pragma once

#include <QAbstractButton>
#include <QWidget>

#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

namespace layout {

// The position after `start` (before it when !next), going round and ending at `start` itself,
// whose control isStop accepts; none when no control in the cycle does.
std::optional<std::size_t> nextTabStop(std::size_t count, std::size_t start, bool next,
    const std::function<bool(std::size_t)> &isStop);

class TabPolicy
{
public:
    TabPolicy() = default;
    // The window's controls the layout table names, in its Tab order.
    explicit TabPolicy(const QWidget &window);

    // Chains the toolkit's order too, for the focus moves that do not ask the policy.
    void chain() const;
    void choiceChanged() { mChoiceChanged = true; }
    bool isTabStop(const QWidget *control) const;
    // Moves the focus on from `focus`: whether a stop took it; none when `focus` lies outside
    // the cycle, where the toolkit's own order decides.
    std::optional<bool> moveFocus(const QWidget *focus, bool next) const;

private:
    std::vector<QWidget *> mOrder;
    std::vector<const QAbstractButton *> mChoice;
    bool mChoiceChanged = false;
};

} // namespace layout
