// A script waiting for the message or the choice window. The windows hold the registration and
// tell the waiter when they close; the interpreter (interp/) is the one waiter there is.
#pragma once

class WindowWaiter {
 public:
  // The message window closed: the waiter goes on.
  virtual void MessageClosed() = 0;
  // The choice is made: `value` goes to the choice command's branch state at `indent` (an
  // indent outside the waiter's levels takes no value), and the waiter goes on.
  virtual void ChoiceDelivered(int indent, int value) = 0;

 protected:
  ~WindowWaiter() = default;
};
