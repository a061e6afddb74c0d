// A stand-in for the WebView2 runtime's library (EmbeddedBrowserWebView.dll), for the program's
// own window test under Wine, where no runtime exists: the program finds it where it finds the
// installed runtime and drives the stand-in's objects, which append each call to the file named
// by FAKE_WEBVIEW2_LOG. A moment after the page is navigated to, the message in
// FAKE_WEBVIEW2_MENSAGEM (if set) arrives from the page's own origin, as the window bar sends it.
#include "support/webview2_falso.h"

#include "base/environment.h"

namespace {

using namespace rivanto;
using namespace rivanto::webview2_falso;

void responderComOControlador();
void enviarMensagemDaPagina();

// The real runtime answers from the thread's message loop; so does this one.
struct AmbienteQueResponde : AmbienteFalso {
  HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(
      HWND pai, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* aoCriar) override {
    AmbienteFalso::CreateCoreWebView2Controller(pai, aoCriar);
    SetTimer(nullptr, 0, 10, [](HWND, UINT, UINT_PTR id, DWORD) {
      KillTimer(nullptr, id);
      responderComOControlador();
    });
    return S_OK;
  }
};

struct VistaComPagina : VistaFalsa {
  std::string endereco;
  HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR url) override {
    endereco = fromWide(url);
    SetTimer(nullptr, 0, 200, [](HWND, UINT, UINT_PTR id, DWORD) {
      KillTimer(nullptr, id);
      enviarMensagemDaPagina();
    });
    return VistaFalsa::Navigate(url);
  }
};

Registro registro;
AjustesFalsos ajustes;
VistaComPagina vista;
ControladorFalso controlador;
AmbienteQueResponde ambiente;

void responderComOControlador() {
  if (!ambiente.pendente) return;
  ambiente.pendente->Invoke(S_OK, &controlador);
  ambiente.pendente->Release();
  ambiente.pendente = nullptr;
}

void enviarMensagemDaPagina() {
  std::string json = getEnv("FAKE_WEBVIEW2_MENSAGEM");
  if (json.empty() || !vista.aoReceber) return;
  MensagemFalsa mensagem;
  mensagem.origem = vista.endereco;
  mensagem.json = json;
  vista.aoReceber->Invoke(&vista, &mensagem);
}

} // namespace

extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE CreateWebViewEnvironmentWithOptionsInternal(
    bool, int, PCWSTR pastaDeDados, IUnknown*,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* aoCriar) {
  registro.arquivo = getEnv("FAKE_WEBVIEW2_LOG");
  ajustes.registro = vista.registro = controlador.registro = ambiente.registro = &registro;
  vista.ajustes = &ajustes;
  controlador.vista = &vista;
  ambiente.controlador = &controlador;
  registro.anotar("ambiente em " + fromWide(pastaDeDados));
  return aoCriar->Invoke(S_OK, &ambiente);
}
