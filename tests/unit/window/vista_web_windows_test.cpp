// The view's glue against a stand-in WebView2: environment, controller, view and settings objects
// of the test that implement the same interfaces and record what the window asks of them.
#include "window/vista_web.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/json.h"
#include "base/text.h"
#include "support/webview2_falso.h"
#include "window/com_windows.h"

namespace rivanto {
namespace {

using namespace webview2;
using namespace webview2_falso;

// The address the view navigates to; page messages count only when they come from this origin.
const std::string endereco = "http://127.0.0.1:4321/?t=00112233445566778899aabbccddeeff";

class VistaWebTest : public ::testing::Test {
protected:
  VistaWebTest() {
    // All the test's objects write into one Registro, so calls are checked in a single overall
    // order.
    ajustes.registro = vista.registro = controlador.registro = ambiente.registro = &registro;
    vista.ajustes = &ajustes;
    controlador.vista = &vista;
    ambiente.controlador = &controlador;
  }

  // Hands the fake environment over, and answers the controller's creation from the message
  // loop as the runtime does.
  CriarAmbiente criarAmbiente() {
    // The environment is handed over at once; the posted WM_NULL gives the view's waiting loop a
    // message to run.
    return [this](const std::wstring& pasta,
                  ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* aoCriar) {
      registro.chamadas.push_back("ambiente em " + fromWide(pasta));
      if (FAILED(ambienteFalha)) return ambienteFalha;
      aoCriar->Invoke(S_OK, &ambiente);
      PostThreadMessageW(GetCurrentThreadId(), WM_NULL, 0, 0);
      return S_OK;
    };
  }

  // A static pointer, because a timer without a window takes a plain function and cannot capture
  // this.
  Result<std::unique_ptr<VistaWeb>> criar() {
    // The controller's answer arrives while the view waits for it, from a message it runs.
    static VistaWebTest* atual;
    atual = this;
    // After 10 ms, from the message loop, any pending controller creation is answered with
    // controladorFalha, passing no controller when that is a failure.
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
    // The window action callback records each action and reports a maximised window only for
    // "maximizar".
    return VistaWeb::criar(nullptr, "C:\\dados\\janela", endereco, criarAmbiente(),
                           [this](const std::string& acao) {
                             acoes.push_back(acao);
                             return EstadoDaJanela{"regiao", acao == "maximizar"};
                           });
  }

  // Delivers a message through the handler the view registered, as a page would.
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
  // The view is set up fully, with web messages on, dev tools and status bar off, and the bridge
  // script added, before it is sized, shown, focused and navigated.
  EXPECT_EQ(
      registro.chamadas,
      (std::vector<std::string>{"ambiente em C:\\dados\\janela", "criar controlador", "mensagens=1",
                                "devTools=0", "barraDeStatus=0", "script", "ouvir mensagens",
                                "limites 0,0,0,0", "visivel=1", "foco 0", "navegar " + endereco}));
  EXPECT_NE(vista.script.find("zuvelJanela"), std::string::npos);
  EXPECT_EQ(vista.script, scriptDaPonte());

  (*criada)->ajustar(RECT{0, 0, 1280, 820});
  EXPECT_EQ(registro.chamadas.back(), "limites 0,0,1280,820");
  // Destroying the view stops listening with the token it received (42), then closes the
  // controller; one reference each is left, so the view released every reference it took.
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
  // A foreign host, a port with an extra digit and a payload that is not a bridge request: none
  // runs an action or gets an answer.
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
  // A controller failure is reported with "controlador" in the message, and navigation never
  // happens.
  controladorFalha = HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
  auto criada = criar();
  ASSERT_FALSE(criada);
  EXPECT_NE(criada.error().mensagem.find("controlador"), std::string::npos);
  EXPECT_EQ(std::count(registro.chamadas.begin(), registro.chamadas.end(), "navegar " + endereco),
            0);
}

} // namespace
} // namespace rivanto
