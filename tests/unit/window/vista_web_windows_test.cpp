// The view's glue against a stand-in WebView2: environment, controller, view and settings objects
// of the test that implement the same interfaces and record what the window asks of them.
#include "window/vista_web.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/json.h"
#include "base/text.h"
#include "window/com_windows.h"

namespace rivanto {
namespace {

using namespace webview2;

const std::string endereco = "http://127.0.0.1:4321/?t=00112233445566778899aabbccddeeff";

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
#define NAO_USADO(...)                                                                             \
  HRESULT STDMETHODCALLTYPE __VA_ARGS__ override {                                                 \
    return E_NOTIMPL;                                                                              \
  }

LPWSTR copiaCom(const std::string& texto) {
  std::wstring largo = toWide(texto);
  auto* saida = static_cast<LPWSTR>(CoTaskMemAlloc((largo.size() + 1) * sizeof(wchar_t)));
  std::copy(largo.c_str(), largo.c_str() + largo.size() + 1, saida);
  return saida;
}

struct Registro {
  std::vector<std::string> chamadas;
};

struct AjustesFalsos : ICoreWebView2Settings {
  RIVANTO_IUNKNOWN_FIXO
  Registro* registro = nullptr;
  NAO_USADO(get_IsScriptEnabled(BOOL*))
  NAO_USADO(put_IsScriptEnabled(BOOL))
  NAO_USADO(get_IsWebMessageEnabled(BOOL*))
  HRESULT STDMETHODCALLTYPE put_IsWebMessageEnabled(BOOL v) override {
    registro->chamadas.push_back(formatText("mensagens=%d", v));
    return S_OK;
  }
  NAO_USADO(get_AreDefaultScriptDialogsEnabled(BOOL*))
  NAO_USADO(put_AreDefaultScriptDialogsEnabled(BOOL))
  NAO_USADO(get_IsStatusBarEnabled(BOOL*))
  HRESULT STDMETHODCALLTYPE put_IsStatusBarEnabled(BOOL v) override {
    registro->chamadas.push_back(formatText("barraDeStatus=%d", v));
    return S_OK;
  }
  NAO_USADO(get_AreDevToolsEnabled(BOOL*))
  HRESULT STDMETHODCALLTYPE put_AreDevToolsEnabled(BOOL v) override {
    registro->chamadas.push_back(formatText("devTools=%d", v));
    return S_OK;
  }
};

struct VistaFalsa : ICoreWebView2 {
  RIVANTO_IUNKNOWN_FIXO
  Registro* registro = nullptr;
  AjustesFalsos* ajustes = nullptr;
  std::string script;
  ICoreWebView2WebMessageReceivedEventHandler* aoReceber = nullptr;
  std::vector<std::string> respostas;

  HRESULT STDMETHODCALLTYPE get_Settings(ICoreWebView2Settings** saida) override {
    ajustes->AddRef();
    *saida = ajustes;
    return S_OK;
  }
  NAO_USADO(get_Source(LPWSTR*))
  HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR url) override {
    registro->chamadas.push_back("navegar " + fromWide(url));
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
    registro->chamadas.push_back("script");
    script = fromWide(texto);
    feito->Invoke(S_OK, L"1");
    return S_OK;
  }
  NAO_USADO(RemoveScriptToExecuteOnDocumentCreated(LPCWSTR))
  NAO_USADO(ExecuteScript(LPCWSTR, IUnknown*))
  NAO_USADO(CapturePreview(int, IStream*, IUnknown*))
  NAO_USADO(Reload())
  HRESULT STDMETHODCALLTYPE PostWebMessageAsJson(LPCWSTR json) override {
    respostas.push_back(fromWide(json));
    return S_OK;
  }
  NAO_USADO(PostWebMessageAsString(LPCWSTR))
  HRESULT STDMETHODCALLTYPE add_WebMessageReceived(ICoreWebView2WebMessageReceivedEventHandler* h,
                                                   TokenDeEvento* token) override {
    registro->chamadas.push_back("ouvir mensagens");
    h->AddRef();
    aoReceber = h;
    token->value = 42;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE remove_WebMessageReceived(TokenDeEvento token) override {
    registro->chamadas.push_back(formatText("parar de ouvir %lld", (long long)token.value));
    if (aoReceber) aoReceber->Release();
    aoReceber = nullptr;
    return S_OK;
  }
};

struct ControladorFalso : ICoreWebView2Controller {
  RIVANTO_IUNKNOWN_FIXO
  Registro* registro = nullptr;
  VistaFalsa* vista = nullptr;
  NAO_USADO(get_IsVisible(BOOL*))
  HRESULT STDMETHODCALLTYPE put_IsVisible(BOOL v) override {
    registro->chamadas.push_back(formatText("visivel=%d", v));
    return S_OK;
  }
  NAO_USADO(get_Bounds(RECT*))
  HRESULT STDMETHODCALLTYPE put_Bounds(RECT r) override {
    registro->chamadas.push_back(
        formatText("limites %ld,%ld,%ld,%ld", r.left, r.top, r.right, r.bottom));
    return S_OK;
  }
  NAO_USADO(get_ZoomFactor(double*))
  NAO_USADO(put_ZoomFactor(double))
  NAO_USADO(add_ZoomFactorChanged(IUnknown*, TokenDeEvento*))
  NAO_USADO(remove_ZoomFactorChanged(TokenDeEvento))
  NAO_USADO(SetBoundsAndZoomFactor(RECT, double))
  HRESULT STDMETHODCALLTYPE MoveFocus(int motivo) override {
    registro->chamadas.push_back(formatText("foco %d", motivo));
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
    registro->chamadas.push_back("fechar");
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_CoreWebView2(ICoreWebView2** saida) override {
    vista->AddRef();
    *saida = vista;
    return S_OK;
  }
};

struct AmbienteFalso : ICoreWebView2Environment {
  RIVANTO_IUNKNOWN_FIXO
  Registro* registro = nullptr;
  ControladorFalso* controlador = nullptr;
  HRESULT resultado = S_OK;
  // The real runtime answers later, from the thread's message loop.
  HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(
      HWND, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* aoCriar) override {
    registro->chamadas.push_back("criar controlador");
    aoCriar->AddRef();
    pendente = aoCriar;
    return S_OK;
  }
  ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* pendente = nullptr;
};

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

class VistaWebTest : public ::testing::Test {
protected:
  VistaWebTest() {
    ajustes.registro = vista.registro = controlador.registro = ambiente.registro = &registro;
    vista.ajustes = &ajustes;
    controlador.vista = &vista;
    ambiente.controlador = &controlador;
  }

  // Hands the fake environment over, and answers the controller's creation from the message
  // loop as the runtime does.
  CriarAmbiente criarAmbiente() {
    return [this](const std::wstring& pasta,
                  ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* aoCriar) {
      registro.chamadas.push_back("ambiente em " + fromWide(pasta));
      if (FAILED(ambienteFalha)) return ambienteFalha;
      aoCriar->Invoke(S_OK, &ambiente);
      PostThreadMessageW(GetCurrentThreadId(), WM_NULL, 0, 0);
      return S_OK;
    };
  }

  Result<std::unique_ptr<VistaWeb>> criar() {
    // The controller's answer arrives while the view waits for it, from a message it runs.
    static VistaWebTest* atual;
    atual = this;
    SetTimer(nullptr, 0, 10, [](HWND, UINT, UINT_PTR id, DWORD) {
      KillTimer(nullptr, id);
      auto* t = atual;
      if (t->ambiente.pendente) {
        t->ambiente.pendente->Invoke(t->controladorFalha,
                                     SUCCEEDED(t->controladorFalha) ? &t->controlador : nullptr);
        t->ambiente.pendente->Release();
        t->ambiente.pendente = nullptr;
      }
    });
    return VistaWeb::criar(nullptr, "C:\\dados\\janela", endereco, criarAmbiente(),
                           [this](const std::string& acao) {
                             acoes.push_back(acao);
                             return EstadoDaJanela{"regiao", acao == "maximizar"};
                           });
  }

  void mensagemDaPagina(const std::string& origem, const std::string& json) {
    ASSERT_NE(vista.aoReceber, nullptr);
    MensagemFalsa mensagem;
    mensagem.origem = origem;
    mensagem.json = json;
    vista.aoReceber->Invoke(&vista, &mensagem);
  }

  Registro registro;
  AjustesFalsos ajustes;
  VistaFalsa vista;
  ControladorFalso controlador;
  AmbienteFalso ambiente;
  HRESULT ambienteFalha = S_OK, controladorFalha = S_OK;
  std::vector<std::string> acoes;
};

TEST_F(VistaWebTest, CreatesTheViewSetsItUpAddsTheBridgeAndNavigates) {
  auto criada = criar();
  ASSERT_TRUE(criada) << criada.error().mensagem;
  EXPECT_EQ(
      registro.chamadas,
      (std::vector<std::string>{"ambiente em C:\\dados\\janela", "criar controlador", "mensagens=1",
                                "devTools=0", "barraDeStatus=0", "script", "ouvir mensagens",
                                "limites 0,0,0,0", "visivel=1", "foco 0", "navegar " + endereco}));
  EXPECT_NE(vista.script.find("zuvelJanela"), std::string::npos);
  EXPECT_EQ(vista.script, scriptDaPonte());

  (*criada)->ajustar(RECT{0, 0, 1280, 820});
  EXPECT_EQ(registro.chamadas.back(), "limites 0,0,1280,820");
  criada->reset();
  EXPECT_EQ(registro.chamadas.back(), "fechar");
  EXPECT_EQ(registro.chamadas[registro.chamadas.size() - 2], "parar de ouvir 42");
  EXPECT_EQ(vista.referencias, 1u);
  EXPECT_EQ(controlador.referencias, 1u);
}

TEST_F(VistaWebTest, APageMessageRunsTheActionAndIsAnsweredWithTheState) {
  auto criada = criar();
  ASSERT_TRUE(criada) << criada.error().mensagem;
  mensagemDaPagina("http://127.0.0.1:4321/?t=00112233445566778899aabbccddeeff",
                   R"({"id":5,"acao":"maximizar"})");
  EXPECT_EQ(acoes, std::vector<std::string>{"maximizar"});
  ASSERT_EQ(vista.respostas.size(), 1u);
  EXPECT_EQ(Json::parse(vista.respostas[0]),
            Json::parse(R"({"id":5,"estado":{"cantos":"regiao","maximizada":true}})"));
}

TEST_F(VistaWebTest, MessagesFromAnotherPageOrNotOfTheBridgeAreIgnored) {
  auto criada = criar();
  ASSERT_TRUE(criada) << criada.error().mensagem;
  mensagemDaPagina("http://exemplo.com/", R"({"id":1,"acao":"fechar"})");
  mensagemDaPagina("http://127.0.0.1:43210/", R"({"id":2,"acao":"fechar"})");
  mensagemDaPagina("http://127.0.0.1:4321/", R"("fechar")");
  EXPECT_TRUE(acoes.empty());
  EXPECT_TRUE(vista.respostas.empty());
}

TEST_F(VistaWebTest, AFailedEnvironmentOrControllerIsAnError) {
  ambienteFalha = E_FAIL;
  EXPECT_FALSE(criar());
  ambienteFalha = S_OK;
  controladorFalha = HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
  auto criada = criar();
  ASSERT_FALSE(criada);
  EXPECT_NE(criada.error().mensagem.find("controlador"), std::string::npos);
  EXPECT_EQ(std::count(registro.chamadas.begin(), registro.chamadas.end(), "navegar " + endereco),
            0);
}

} // namespace
} // namespace rivanto
