#pragma once
// A COM callback object (a completion or event handler of the web view) around a C++ callable:
// reference-counted, answering QueryInterface for IUnknown and its own interface.

#include <windows.h>

#include <wrl/client.h>

#include <atomic>
#include <functional>
#include <utility>

namespace larkspire::desktop::shell::win32 {

template <typename Interface, typename Method = decltype(&Interface::Invoke)>
class ComHandler;

template <typename Interface, typename... Args>
class ComHandler<Interface, HRESULT (Interface::*)(Args...)> final : public Interface {
 public:
  template <typename Body>
  ComHandler(const IID& iid, Body&& body) : iid_(iid), body_(std::forward<Body>(body)) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, iid_)) {
      *out = static_cast<Interface*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }
  HRESULT STDMETHODCALLTYPE Invoke(Args... args) override { return body_(args...); }

 private:
  const IID& iid_;
  std::function<HRESULT(Args...)> body_;
  std::atomic<ULONG> references_{1};
};

// The handler, held once; the web view takes references of its own.
template <typename Interface, typename Body>
Microsoft::WRL::ComPtr<Interface> make_handler(const IID& iid, Body&& body) {
  Microsoft::WRL::ComPtr<Interface> handler;
  handler.Attach(new ComHandler<Interface>(iid, std::forward<Body>(body)));
  return handler;
}

}  // namespace larkspire::desktop::shell::win32
