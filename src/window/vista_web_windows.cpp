/*
 * Builds the page view inside a native window and locates the installed runtime that makes it
 * possible. `criar` starts creating the environment, whose completion handler starts creating the
 * controller; both handlers report into one shared `Criacao`, which `esperarComMensagens` polls
 * while running the thread's messages. Once the controller exists, the view takes its pointers,
 * adjusts the settings, adds the bridge script, routes the page's messages to the action callback
 * and navigates. `fechar` takes this down again and is also run by the destructor.
 * `ambienteDoRuntime` reads the updater's registry keys to find the runtime library and wraps its
 * exported entry point as a `CriarAmbiente`.
 */
#include "window/vista_web.h"

#include <objbase.h>

#include <chrono>

#include "base/environment.h"
#include "base/filestore.h"
#include "base/log.h"
#include "base/text.h"
#include "base/windows_registry.h"
#include "window/com_windows.h"

namespace rivanto {

using namespace webview2;

namespace {

// How long the runtime may take to start its browser process before the window gives up.
constexpr auto prazoDeCriacao = std::chrono::seconds(30);

// Runs the thread's messages until `pronto` or the deadline; false at the deadline or when the
// thread was asked to quit meanwhile (the request is put back for the caller's loop).
bool esperarComMensagens(const bool& pronto) {
  // The deadline is fixed once on entry, so the 30 seconds cover the whole wait rather than each
  // round.
  auto limite = std::chrono::steady_clock::now() + prazoDeCriacao;
  while (!pronto) {
    if (std::chrono::steady_clock::now() > limite) return false;
    // With no handles this returns when input arrives or after 100 ms, so the flag and the
    // deadline are checked at least every 100 ms without spinning.
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 100, QS_ALLINPUT);
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) {
        // The quit message has been taken off the queue, so it is posted again for the caller's
        // `GetMessageW` loop to see and end on.
        PostQuitMessage(static_cast<int>(msg.wParam));
        return false;
      }
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }
  return true;
}

// Takes over a string the runtime allocated: it is converted to UTF-8 and then freed with
// `CoTaskMemFree`, so the caller must not free it again; a null pointer gives an empty string.
std::string textoCom(LPWSTR texto) {
  if (!texto) return {};
  std::string utf8 = fromWide(texto);
  CoTaskMemFree(texto);
  return utf8;
}

// For example, step "script" with `E_FAIL` gives "script: 0x80004005".
std::string falhaHr(const char* passo, HRESULT hr) {
  return formatText("%s: 0x%08lx", passo, static_cast<unsigned long>(hr));
}

} // namespace

Result<std::unique_ptr<VistaWeb>> VistaWeb::criar(HWND pai, const std::string& pastaDeDados,
                                                  const std::string& endereco,
                                                  const CriarAmbiente& criarAmbiente,
                                                  AcaoDaJanela acao) {
  // What the runtime's answers fill in. Shared with the callbacks, which the runtime may still
  // call after this function gave up waiting.
  struct Criacao {
    // Set once, by whichever handler ends the creation; on every path `resultado` is written
    // before it.
    bool pronto = false;
    HRESULT resultado = E_FAIL;
    Com<ICoreWebView2Controller> controlador;
  };
  auto criacao = std::make_shared<Criacao>();
  // Made up front so that once it owns the controller, any early return below destroys it, and its
  // destructor closes the controller.
  std::unique_ptr<VistaWeb> vista(new VistaWeb);

  // The handler captures `criacao` by value, so the struct stays alive for as long as the runtime
  // keeps the handler, even after `criar` has returned.
  auto aoCriarAmbiente = retorno<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler,
                                 HRESULT, ICoreWebView2Environment*>(
      IID_EnvironmentCompletedHandler,
      [criacao, pai](HRESULT hr, ICoreWebView2Environment* ambiente) {
        auto aoCriarControlador = retorno<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler,
                                          HRESULT, ICoreWebView2Controller*>(
            IID_ControllerCompletedHandler,
            [criacao](HRESULT hr, ICoreWebView2Controller* c) -> HRESULT {
              // A success with no controller counts as a failure: S_OK with a null `c` records
              // `E_POINTER`, while a failing `hr` is kept as it is.
              criacao->resultado = SUCCEEDED(hr) && !c ? E_POINTER : hr;
              if (SUCCEEDED(hr) && c) {
                // An argument pointer is only lent for the duration of the call, so a reference is
                // added before `Com` keeps it.
                c->AddRef();
                criacao->controlador.reset(c);
              }
              criacao->pronto = true;
              return S_OK;
            });
        // When the environment is usable, `pronto` is left for the controller's handler to set;
        // only a failure here ends the wait early.
        if (SUCCEEDED(hr) && ambiente)
          hr = ambiente->CreateCoreWebView2Controller(pai, aoCriarControlador.get());
        if (FAILED(hr) || !ambiente) {
          // A success code with a null environment is recorded as `E_POINTER`, so `criar` still
          // sees a failure.
          criacao->resultado = FAILED(hr) ? hr : E_POINTER;
          criacao->pronto = true;
        }
        return S_OK;
      });

  // On failure the creation never started, so it returns without waiting.
  HRESULT hr = criarAmbiente(toWide(pastaDeDados), aoCriarAmbiente.get());
  if (FAILED(hr)) return falha(falhaHr("ambiente", hr));
  // Covers both the timeout and a quit request; the handlers may still fire later and will write
  // only into the shared `criacao`.
  if (!esperarComMensagens(criacao->pronto)) return falha("o WebView2 não respondeu");
  if (FAILED(criacao->resultado)) return falha(falhaHr("controlador", criacao->resultado));

  // Ownership of the controller passes to the view; from here, `fechar` releases it.
  vista->controlador_ = criacao->controlador.release();
  if (hr = vista->controlador_->get_CoreWebView2(&vista->vista_); FAILED(hr) || !vista->vista_)
    return falha(falhaHr("vista", hr));

  ICoreWebView2Settings* ajustes = nullptr;
  // Settings that cannot be read are not fatal; the view then keeps the runtime's defaults, and
  // `dono` releases `ajustes` at the end of the block.
  if (SUCCEEDED(vista->vista_->get_Settings(&ajustes)) && ajustes) {
    Com<ICoreWebView2Settings> dono(ajustes);
    ajustes->put_IsWebMessageEnabled(TRUE);
    ajustes->put_AreDevToolsEnabled(FALSE);
    ajustes->put_IsStatusBarEnabled(FALSE);
  }

  // The handler ignores both the outcome and the script's id, so the script stays for every
  // document of this view.
  auto scriptAdicionado =
      retorno<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler, HRESULT, LPCWSTR>(
          IID_AddScriptCompletedHandler, [](HRESULT, LPCWSTR) { return S_OK; });
  hr = vista->vista_->AddScriptToExecuteOnDocumentCreated(toWide(scriptDaPonte()).c_str(),
                                                          scriptAdicionado.get());
  if (FAILED(hr)) return falha(falhaHr("script", hr));

  // Every unusable message is dropped silently with S_OK, so the page's promise for it is never
  // answered.
  auto aoReceber = retorno<ICoreWebView2WebMessageReceivedEventHandler, ICoreWebView2*,
                           ICoreWebView2WebMessageReceivedEventArgs*>(
      IID_WebMessageReceivedEventHandler,
      [endereco, acao = std::move(acao)](ICoreWebView2* remetente,
                                         ICoreWebView2WebMessageReceivedEventArgs* args) {
        LPWSTR origem = nullptr, json = nullptr;
        if (FAILED(args->get_Source(&origem))) return S_OK;
        // The origin is checked before the JSON is even read, so messages from any other document
        // are never parsed.
        if (!origemDaInterface(textoCom(origem), endereco)) return S_OK;
        if (FAILED(args->get_WebMessageAsJson(&json))) return S_OK;
        auto pedido = lerPedidoDaPonte(textoCom(json));
        if (!pedido) return S_OK;
        // The action runs on this thread inside the event, and its returned state goes into the
        // answer.
        EstadoDaJanela estado = acao(pedido->acao);
        // The answer repeats the request's id so the page can match it to its pending promise.
        remetente->PostWebMessageAsJson(toWide(respostaDaPonte(pedido->id, estado)).c_str());
        return S_OK;
      });
  hr = vista->vista_->add_WebMessageReceived(aoReceber.get(), &vista->mensagens_);
  if (FAILED(hr)) return falha(falhaHr("mensagens", hr));

  // Sizing, showing and focusing come before `Navigate`, and the script and message handler were
  // registered earlier, so the first document already gets both.
  RECT area{};
  GetClientRect(pai, &area);
  vista->ajustar(area);
  vista->controlador_->put_IsVisible(TRUE);
  vista->focar();
  if (hr = vista->vista_->Navigate(toWide(endereco).c_str()); FAILED(hr))
    return falha(falhaHr("navegar", hr));
  return vista;
}

VistaWeb::~VistaWeb() {
  fechar();
}

void VistaWeb::ajustar(const RECT& area) {
  // Null checks turn this and `focar` into no-ops after `fechar`.
  if (controlador_) controlador_->put_Bounds(area);
}

void VistaWeb::focar() {
  if (controlador_) controlador_->MoveFocus(0); // programmatic
}

void VistaWeb::fechar() {
  // The message handler is removed before the view is released; the pointers are nulled, so a
  // second call (from the destructor after `aoFechar`) does nothing.
  if (vista_) {
    vista_->remove_WebMessageReceived(mensagens_);
    vista_->Release();
    vista_ = nullptr;
  }
  if (controlador_) {
    controlador_->Close();
    controlador_->Release();
    controlador_ = nullptr;
  }
}

namespace {

// The Evergreen runtime's client id in the updater's registry keys.
constexpr const char* clienteDoRuntime = "{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";

// `raiz` is a root name handed to `raizReg`; `chave` is a prefix that the runtime's client id is
// appended to.
struct Instalacao {
  const char* raiz;
  const char* chave;
  const char* variavel; // the folder of a default install, when the key names none
};

// Gives an empty string when the value is missing, cannot be read or is not text, and every caller
// treats that as "skip".
std::string lerTexto(HKEY raiz, const std::string& chave, const std::string& nome) {
  auto lido = lerRegistro(raiz, chave, nome);
  if (!lido || !lido->existe) return {};
  const std::string* texto = std::get_if<std::string>(&lido->valor);
  return texto ? *texto : std::string();
}

using EntradaDoRuntime = HRESULT(STDAPICALLTYPE*)(
    bool verificarInstancia, int tipoDeRuntime, PCWSTR pastaDeDados, IUnknown* opcoes,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* aoCriar);

} // namespace

// Tries the three install locations in order and returns the first one whose library loads and
// exports the entry point; every failure moves on to the next one.
Result<CriarAmbiente> ambienteDoRuntime() {
  const Instalacao instalacoes[] = {
      {"HKLM", "SOFTWARE\\WOW6432Node\\Microsoft\\EdgeUpdate\\Clients\\", "ProgramFiles(x86)"},
      {"HKLM", "SOFTWARE\\Microsoft\\EdgeUpdate\\Clients\\", "ProgramFiles(x86)"},
      {"HKCU", "Software\\Microsoft\\EdgeUpdate\\Clients\\", "LOCALAPPDATA"},
  };
  for (const Instalacao& instalacao : instalacoes) {
    HKEY raiz = raizReg(instalacao.raiz);
    // For example, the second entry reads "SOFTWARE\Microsoft\EdgeUpdate\Clients\" followed by the
    // client id, under HKLM.
    std::string chave = std::string(instalacao.chave) + clienteDoRuntime;
    std::string versao = lerTexto(raiz, chave, "pv");
    // "0.0.0.0" is what the updater leaves behind after removing the runtime.
    if (versao.empty() || versao == "0.0.0.0") continue;
    std::string pasta = lerTexto(raiz, chave, "location");
    if (pasta.empty()) {
      // For example, with `variavel` "LOCALAPPDATA", the folder becomes that variable's value
      // followed by "\Microsoft\EdgeWebView\Application".
      std::string base = getEnv(instalacao.variavel);
      if (base.empty()) continue;
      pasta = base + "\\Microsoft\\EdgeWebView\\Application";
    }
    // The layout is folder\<pv>\EBWebView\x64\EmbeddedBrowserWebView.dll, with the version from
    // "pv" as the middle step; only the x64 library is looked for.
    std::string dll = pasta + "\\" + versao + "\\EBWebView\\x64\\EmbeddedBrowserWebView.dll";
    if (!fileExists(dll)) continue;
    // By full path, so the system's search order never picks another library of that name.
    HMODULE modulo = LoadLibraryExW(toWide(dll).c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!modulo) continue;
    auto entrada = reinterpret_cast<EntradaDoRuntime>(reinterpret_cast<void*>(
        GetProcAddress(modulo, "CreateWebViewEnvironmentWithOptionsInternal")));
    // A library without the export is unloaded again before the next location is tried.
    if (!entrada) {
      FreeLibrary(modulo);
      continue;
    }
    // The library stays loaded for the life of the process: the view runs from it.
    return CriarAmbiente([entrada](const std::wstring& pastaDeDados,
                                   ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* h) {
      // 0: an installed (Evergreen) runtime, not one shipped beside the program.
      return entrada(true, 0, pastaDeDados.c_str(), nullptr, h);
    });
  }
  // Reached only when none of the three locations gave a usable library.
  return falha("WebView2 não encontrado");
}

} // namespace rivanto
