// Small COM helpers of the window: an owning pointer and a callback object of one interface.
#pragma once

#include <windows.h>

#include <unknwn.h>

#include <atomic>
#include <functional>
#include <memory>
#include <type_traits>

namespace rivanto {

struct LiberarCom {
  void operator()(IUnknown* objeto) const {
    if (objeto) objeto->Release();
  }
};
template <class I>
using Com = std::unique_ptr<I, LiberarCom>;

// An object of interface I whose Invoke runs a function; COM reference counting decides its life.
template <class I, class... Args>
class Retorno final : public I {
public:
  Retorno(const GUID& iid, std::function<HRESULT(Args...)> funcao)
      : iid_(iid), funcao_(std::move(funcao)) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** saida) override {
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, iid_)) {
      *saida = static_cast<I*>(this);
      AddRef();
      return S_OK;
    }
    *saida = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++referencias_; }
  ULONG STDMETHODCALLTYPE Release() override {
    ULONG restantes = --referencias_;
    if (restantes == 0) delete this;
    return restantes;
  }
  HRESULT STDMETHODCALLTYPE Invoke(Args... args) override { return funcao_(args...); }

private:
  GUID iid_;
  std::function<HRESULT(Args...)> funcao_;
  std::atomic<ULONG> referencias_ = 1;
};

template <class I, class... Args>
Com<I> retorno(const GUID& iid, std::type_identity_t<std::function<HRESULT(Args...)>> funcao) {
  return Com<I>(new Retorno<I, Args...>(iid, std::move(funcao)));
}

} // namespace rivanto
