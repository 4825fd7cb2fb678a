// Objects kept from call to call (their room kept) serve one call at a time:
// the call marks them in use while it holds them, and a call that comes
// meanwhile (a nested or re-entered one) takes new objects of its own.
#pragma once

namespace cvx::base {

// Marks kept objects in use for its lifetime; `WasInUse()`: whether another
// call held them already (then this call must not touch them).
class InUseMark {
 public:
  explicit InUseMark(bool& inUse) : flag_(inUse), was_(inUse) { flag_ = true; }
  ~InUseMark() { flag_ = was_; }
  InUseMark(const InUseMark&) = delete;
  InUseMark& operator=(const InUseMark&) = delete;
  bool WasInUse() const { return was_; }

 private:
  bool& flag_;
  bool was_;
};

}  // namespace cvx::base
