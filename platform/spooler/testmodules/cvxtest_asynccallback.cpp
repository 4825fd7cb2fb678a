// An asynchronous print-UI callback that lives in a module of its own, for
// the channel's tests: the module may be freed by its user while a channel
// still holds the callback. Each call the host makes is counted in the
// counter the callback was made with.
#include <atomic>

#include "platform/com/object.h"
#include "platform/spooler/asyncnotify.h"

namespace {

class Callback final : public cvx::com::Object<IPrintAsyncNotifyCallback, IID_IPrintAsyncNotifyCallback> {
 public:
  explicit Callback(std::atomic<int>* calls) : calls_(calls) {}
  STDMETHODIMP OnEventNotify(IPrintAsyncNotifyChannel*, IPrintAsyncNotifyDataObject*) override {
    ++*calls_;
    return S_OK;
  }
  STDMETHODIMP ChannelClosed(IPrintAsyncNotifyChannel*, IPrintAsyncNotifyDataObject*) override {
    ++*calls_;
    return S_OK;
  }

 private:
  std::atomic<int>* calls_;
};

}  // namespace

CVX_EXPORT IPrintAsyncNotifyCallback* CreateTestCallback(std::atomic<int>* calls) { return new Callback(calls); }
