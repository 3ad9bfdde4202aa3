/*
 * Builds the window's Tab cycle from the layout's lists and moves the focus along it. moveFocus
 * finds where the focus sits in the cycle, and nextTabStop walks round from there, asking
 * isTabStop of each control. choiceChanged is to be called on the first change of the sort choice;
 * after it, only the checked button of that choice stays a stop.
 */
#include "app/layout/tabpolicy.h"

#include "app/layout/arrange.h"
#include "app/layout/formlayout.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace layout {

std::optional<std::size_t> nextTabStop(
    std::size_t count, std::size_t start, bool next, const std::function<bool(std::size_t)> &isStop)
{
    for (std::size_t step = 1; step <= count; ++step) {
        // With 10 controls, forward from position 9 gives 0 and backward from 0 gives 9. The last
        // step comes back to start itself, and a count of 0 returns none without dividing.
        const std::size_t i = next ? (start + step) % count : (start + count - step) % count;
        if (isStop(i))
            return i;
    }
    return std::nullopt;
}

TabPolicy::TabPolicy(const QWidget &window)
{
    // Both lookups throw std::logic_error for a name the window lacks or a choice control that is
    // no button, so no policy is built with a gap.
    for (const char *name : kTabOrder)
        mOrder.push_back(&control(window, name));
    for (const char *name : kSortChoice) {
        const auto *button = qobject_cast<const QAbstractButton *>(&control(window, name));
        if (!button)
            throw std::logic_error(std::string("the control \"") + name + "\" is no button");
        mChoice.push_back(button);
    }
}

void TabPolicy::chain() const
{
    for (std::size_t i = 0; i + 1 < mOrder.size(); ++i)
        QWidget::setTabOrder(mOrder[i], mOrder[i + 1]);
}

bool TabPolicy::isTabStop(const QWidget *control) const
{
    if (!control->isVisible() || !control->isEnabled())
        return false;
    // The toolkit drops an unselected button of a group from the tab order as soon as the
    // group gets the focus; here both stay tab stops until the sort choice first changes.
    const auto button = std::find(mChoice.begin(), mChoice.end(), control);
    if (button != mChoice.end())
        return !mChoiceChanged || (*button)->isChecked();
    return control->focusPolicy() & Qt::TabFocus;
}

std::optional<bool> TabPolicy::moveFocus(const QWidget *focus, bool next) const
{
    // A focus on a child of a listed control counts as that control's position; a null focus
    // matches none.
    const auto at = std::find_if(mOrder.begin(), mOrder.end(),
        [focus](QWidget *w) { return focus && (w == focus || w->isAncestorOf(focus)); });
    if (at == mOrder.end())
        return std::nullopt;
    const std::optional<std::size_t> stop
        = nextTabStop(mOrder.size(), std::size_t(at - mOrder.begin()), next,
            [this](std::size_t i) { return isTabStop(mOrder[i]); });
    if (!stop)
        return false;
    mOrder[*stop]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

} // namespace layout
