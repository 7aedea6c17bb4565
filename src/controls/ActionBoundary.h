#pragma once

#include <concepts>
#include <exception>
#include <functional>
#include <utility>

namespace controls {

// Qt's own code is not exception safe: no error of ours may pass through a
// slot, an event handler, a model method or a timer into it. Each of them
// runs what it does as an action through runAction, which hands a failure to
// the reporter the application set: one box for one user action.
//
// An action that runs inside another (a signal our code emitted, a change
// it caused) defers its report until the outer action is over, and the outer
// action's own failure replaces it.

// Shows a failure; the application sets it once. It must not throw.
void setFailureReporter(std::function<void(std::exception_ptr)> reporter);

// Runs the action; false when it failed and its failure was reported.
bool runAction(const std::function<void()>& action) noexcept;

// Reports a failure caught elsewhere as runAction would.
void reportFailure(std::exception_ptr error) noexcept;
// Shows it now, dropping any report still pending for the same action.
void showFailure(std::exception_ptr error) noexcept;

// A slot as an action: connect(button, &QToolButton::clicked, this, asAction([this] { … })).
template <class F> auto asAction(F f) {
    return [f = std::move(f)]<class... Args>(Args && ... args) requires std::invocable<F&, Args...> {
        runAction([&] { std::invoke(f, std::forward<Args>(args)...); });
    };
}

} // namespace controls
