// A stand-in WebView2: environment, controller, view, settings and page-message objects that
// implement the runtime's interfaces and record what the window asks of them. Used by the view's
// unit tests and, built into a library named as the runtime's, by the program's own window test.
#pragma once

#include <windows.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "base/filestore.h"
#include "base/text.h"
#include "window/webview2.h"

namespace rivanto::webview2_falso {

using namespace webview2;

// Reference counting that never frees: the objects live in the test's fixture.
#define RIVANTO_IUNKNOWN_FIXO                                                                      \
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** saida) override {                        \
    *saida = nullptr;                                                                              \
    return E_NOINTERFACE;                                                                          \
  }                                                                                                \
  ULONG STDMETHODCALLTYPE AddRef() override {                                                      \
    return ++referencias;                                                                          \
  }                                                                                                \
  ULONG STDMETHODCALLTYPE Release() override {                                                     \
    return --referencias;                                                                          \
  }                                                                                                \
  ULONG referencias = 1;
// Overrides the named interface method, its signature given as the argument, with a body that
// answers E_NOTIMPL; every pure virtual needs an override for these structs to be created, and
// this keeps the ones the tests leave alone to one line.
#define NAO_USADO(...)                                                                             \
  HRESULT STDMETHODCALLTYPE __VA_ARGS__ override {                                                 \
    return E_NOTIMPL;                                                                              \
  }

// Returns text as a UTF-16 copy in CoTaskMemAlloc memory, the allocator COM out-strings use, which
// the receiver frees with CoTaskMemFree; "abc" takes 4 wide characters, the terminator copied too.
LPWSTR copiaCom(const std::string& texto) {
  std::wstring largo = toWide(texto);
  auto* saida = static_cast<LPWSTR>(CoTaskMemAlloc((largo.size() + 1) * sizeof(wchar_t)));
  std::copy(largo.c_str(), largo.c_str() + largo.size() + 1, saida);
  return saida;
}

// What was asked of the stand-in, in order; also appended, a line each, to `arquivo` when set.
struct Registro {
  std::vector<std::string> chamadas;
  // Path in UTF-8; empty keeps the notes in memory only.
  std::string arquivo;
  void anotar(const std::string& chamada) {
    chamadas.push_back(chamada);
    // The file is reopened for every note in append mode, so each line is on disk when anotar
    // returns; binary mode keeps the line end a lone \n.
    if (!arquivo.empty())
      std::ofstream(pathFromUtf8(arquivo), std::ios::app | std::ios::binary) << chamada << "\n";
  }
};

// Records three setters as name=value with the BOOL printed as a number:
// put_IsWebMessageEnabled(TRUE) notes "mensagens=1". registro must be set before any of them runs,
// as it is used unchecked.
struct AjustesFalsos : ICoreWebView2Settings {
  RIVANTO_IUNKNOWN_FIXO
  Registro* registro = nullptr;
  NAO_USADO(get_IsScriptEnabled(BOOL*))
  NAO_USADO(put_IsScriptEnabled(BOOL))
  NAO_USADO(get_IsWebMessageEnabled(BOOL*))
  HRESULT STDMETHODCALLTYPE put_IsWebMessageEnabled(BOOL v) override {
    registro->anotar(formatText("mensagens=%d", v));
    return S_OK;
  }
  NAO_USADO(get_AreDefaultScriptDialogsEnabled(BOOL*))
  NAO_USADO(put_AreDefaultScriptDialogsEnabled(BOOL))
  NAO_USADO(get_IsStatusBarEnabled(BOOL*))
  HRESULT STDMETHODCALLTYPE put_IsStatusBarEnabled(BOOL v) override {
    registro->anotar(formatText("barraDeStatus=%d", v));
    return S_OK;
  }
  NAO_USADO(get_AreDevToolsEnabled(BOOL*))
  HRESULT STDMETHODCALLTYPE put_AreDevToolsEnabled(BOOL v) override {
    registro->anotar(formatText("devTools=%d", v));
    return S_OK;
  }
};

// Records navigation, script injection, posted replies and listener changes; every other member
// answers E_NOTIMPL.
struct VistaFalsa : ICoreWebView2 {
  RIVANTO_IUNKNOWN_FIXO
  Registro* registro = nullptr;
  // Must be set before get_Settings, which hands it out with an added reference as COM getters do.
  AjustesFalsos* ajustes = nullptr;
  // Text of the latest script added; each call replaces it.
  std::string script;
  // Holds the handler from add_WebMessageReceived until removal, so a test can raise a page
  // message through its Invoke.
  ICoreWebView2WebMessageReceivedEventHandler* aoReceber = nullptr;
  // Each JSON posted to the page, converted to UTF-8, in order.
  std::vector<std::string> respostas;

  HRESULT STDMETHODCALLTYPE get_Settings(ICoreWebView2Settings** saida) override {
    ajustes->AddRef();
    *saida = ajustes;
    return S_OK;
  }
  NAO_USADO(get_Source(LPWSTR*))
  HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR url) override {
    registro->anotar("navegar " + fromWide(url));
    return S_OK;
  }
  NAO_USADO(NavigateToString(LPCWSTR))
  NAO_USADO(add_NavigationStarting(IUnknown*, TokenDeEvento*))
  NAO_USADO(remove_NavigationStarting(TokenDeEvento))
  NAO_USADO(add_ContentLoading(IUnknown*, TokenDeEvento*))
  NAO_USADO(remove_ContentLoading(TokenDeEvento))
  NAO_USADO(add_SourceChanged(IUnknown*, TokenDeEvento*))
  NAO_USADO(remove_SourceChanged(TokenDeEvento))
  NAO_USADO(add_HistoryChanged(IUnknown*, TokenDeEvento*))
  NAO_USADO(remove_HistoryChanged(TokenDeEvento))
  NAO_USADO(add_NavigationCompleted(IUnknown*, TokenDeEvento*))
  NAO_USADO(remove_NavigationCompleted(TokenDeEvento))
  NAO_USADO(add_FrameNavigationStarting(IUnknown*, TokenDeEvento*))
  NAO_USADO(remove_FrameNavigationStarting(TokenDeEvento))
  NAO_USADO(add_FrameNavigationCompleted(IUnknown*, TokenDeEvento*))
  NAO_USADO(remove_FrameNavigationCompleted(TokenDeEvento))
  NAO_USADO(add_ScriptDialogOpening(IUnknown*, TokenDeEvento*))
  NAO_USADO(remove_ScriptDialogOpening(TokenDeEvento))
  NAO_USADO(add_PermissionRequested(IUnknown*, TokenDeEvento*))
  NAO_USADO(remove_PermissionRequested(TokenDeEvento))
  NAO_USADO(add_ProcessFailed(IUnknown*, TokenDeEvento*))
  NAO_USADO(remove_ProcessFailed(TokenDeEvento))
  HRESULT STDMETHODCALLTYPE AddScriptToExecuteOnDocumentCreated(
      LPCWSTR texto,
      ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* feito) override {
    registro->anotar("script");
    script = fromWide(texto);
    // Completes at once: the handler runs with S_OK and id "1" before this call returns.
    feito->Invoke(S_OK, L"1");
    return S_OK;
  }
  NAO_USADO(RemoveScriptToExecuteOnDocumentCreated(LPCWSTR))
  NAO_USADO(ExecuteScript(LPCWSTR, IUnknown*))
  NAO_USADO(CapturePreview(int, IStream*, IUnknown*))
  NAO_USADO(Reload())
  HRESULT STDMETHODCALLTYPE PostWebMessageAsJson(LPCWSTR json) override {
    respostas.push_back(fromWide(json));
    registro->anotar("resposta " + respostas.back());
    return S_OK;
  }
  NAO_USADO(PostWebMessageAsString(LPCWSTR))
  HRESULT STDMETHODCALLTYPE add_WebMessageReceived(ICoreWebView2WebMessageReceivedEventHandler* h,
                                                   TokenDeEvento* token) override {
    registro->anotar("ouvir mensagens");
    // AddRef keeps the handler held while stored, matched by the Release in
    // remove_WebMessageReceived.
    h->AddRef();
    aoReceber = h;
    // A fixed token, so a later remove notes "parar de ouvir 42".
    token->value = 42;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE remove_WebMessageReceived(TokenDeEvento token) override {
    registro->anotar(formatText("parar de ouvir %lld", (long long)token.value));
    // Only a held handler is released; a second remove notes again and releases nothing.
    if (aoReceber) aoReceber->Release();
    aoReceber = nullptr;
    return S_OK;
  }
};

// Records visibility, bounds, focus and closing, and hands out vista as its view.
struct ControladorFalso : ICoreWebView2Controller {
  RIVANTO_IUNKNOWN_FIXO
  Registro* registro = nullptr;
  // Must be set before get_CoreWebView2.
  VistaFalsa* vista = nullptr;
  NAO_USADO(get_IsVisible(BOOL*))
  HRESULT STDMETHODCALLTYPE put_IsVisible(BOOL v) override {
    registro->anotar(formatText("visivel=%d", v));
    return S_OK;
  }
  NAO_USADO(get_Bounds(RECT*))
  HRESULT STDMETHODCALLTYPE put_Bounds(RECT r) override {
    // A RECT of 0,0,800,600 notes "limites 0,0,800,600".
    registro->anotar(formatText("limites %ld,%ld,%ld,%ld", r.left, r.top, r.right, r.bottom));
    return S_OK;
  }
  NAO_USADO(get_ZoomFactor(double*))
  NAO_USADO(put_ZoomFactor(double))
  NAO_USADO(add_ZoomFactorChanged(IUnknown*, TokenDeEvento*))
  NAO_USADO(remove_ZoomFactorChanged(TokenDeEvento))
  NAO_USADO(SetBoundsAndZoomFactor(RECT, double))
  HRESULT STDMETHODCALLTYPE MoveFocus(int motivo) override {
    // Notes the focus reason as a plain number.
    registro->anotar(formatText("foco %d", motivo));
    return S_OK;
  }
  NAO_USADO(add_MoveFocusRequested(IUnknown*, TokenDeEvento*))
  NAO_USADO(remove_MoveFocusRequested(TokenDeEvento))
  NAO_USADO(add_GotFocus(IUnknown*, TokenDeEvento*))
  NAO_USADO(remove_GotFocus(TokenDeEvento))
  NAO_USADO(add_LostFocus(IUnknown*, TokenDeEvento*))
  NAO_USADO(remove_LostFocus(TokenDeEvento))
  NAO_USADO(add_AcceleratorKeyPressed(IUnknown*, TokenDeEvento*))
  NAO_USADO(remove_AcceleratorKeyPressed(TokenDeEvento))
  NAO_USADO(get_ParentWindow(HWND*))
  NAO_USADO(put_ParentWindow(HWND))
  NAO_USADO(NotifyParentWindowPositionChanged())
  HRESULT STDMETHODCALLTYPE Close() override {
    // Only noted; nothing is torn down, as the objects belong to the fixture.
    registro->anotar("fechar");
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_CoreWebView2(ICoreWebView2** saida) override {
    vista->AddRef();
    *saida = vista;
    return S_OK;
  }
};

// Records each controller request and leaves completing it to the test.
struct AmbienteFalso : ICoreWebView2Environment {
  RIVANTO_IUNKNOWN_FIXO
  Registro* registro = nullptr;
  ControladorFalso* controlador = nullptr;
  HRESULT resultado = S_OK;
  // The real runtime answers later, from the thread's message loop.
  HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(
      HWND, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* aoCriar) override {
    registro->anotar("criar controlador");
    aoCriar->AddRef();
    // The handler is kept, with a reference, and never called here: the test finishes creation
    // itself through pendente when it chooses.
    pendente = aoCriar;
    return S_OK;
  }
  ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* pendente = nullptr;
};

// A page message whose origin and JSON the test sets in origem and json; each getter hands out a
// fresh CoTaskMem copy for the caller to free.
struct MensagemFalsa : ICoreWebView2WebMessageReceivedEventArgs {
  RIVANTO_IUNKNOWN_FIXO
  std::string origem, json;
  HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* saida) override {
    *saida = copiaCom(origem);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_WebMessageAsJson(LPWSTR* saida) override {
    *saida = copiaCom(json);
    return S_OK;
  }
  NAO_USADO(TryGetWebMessageAsString(LPWSTR*))
};

} // namespace rivanto::webview2_falso
