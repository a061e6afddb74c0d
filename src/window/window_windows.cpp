/*
 * Runs the interface in a native frameless window on Windows. `mostrar` finds the runtime, builds
 * the `Janela`, embeds a `VistaWeb` in it and runs the thread's message loop until WM_QUIT. A
 * helper thread hands the quit signal and pending sizes to the window as posted messages. Any
 * failure before the loop returns false, so `showWindow` reports that the window cannot be shown.
 */
#include "window/window.h"

#include <objbase.h>

#include <atomic>
#include <thread>

#include "base/datadir.h"
#include "base/environment.h"
#include "base/log.h"
#include "core/settings.h"
#include "window/janela_windows.h"
#include "window/novo_tamanho.h"
#include "window/vista_web.h"

namespace rivanto {

namespace {

bool pedeMinimizado() {
  for (const std::string& arg : commandLineArgs(0, nullptr))
    if (arg == "--minimizado") return true;
  return false;
}

// Hands the quit signal and new sizes to the window's thread; ends when the window has gone.
void tarefaDaJanela(HWND hwnd, const Sinal& quit, const std::atomic<bool>& acabou) {
  while (!acabou) {
    // Each round waits up to 50 ms, so new sizes are checked about twenty times a second; the quit
    // request is posted once, and then the thread ends.
    if (quit.esperarPor(std::chrono::milliseconds(50))) {
      PostMessageW(hwnd, WM_JANELA_FECHAR, 0, 0);
      return;
    }
    if (auto novo = novoTamanho().tomar())
      PostMessageW(hwnd, WM_JANELA_TAMANHO, static_cast<WPARAM>(novo->largura),
                   static_cast<LPARAM>(novo->altura));
  }
}

bool mostrar(const std::string& address, const Sinal& quit) {
  Tamanho inicial = tamanhoJanela(loadSettings().Janela);
  auto criarAmbiente = ambienteDoRuntime();
  // Returns before any window exists, so a missing runtime leaves nothing on screen.
  if (!criarAmbiente) return false;
  auto janela = Janela::criar("Rivanto", inicial);
  if (!janela) return false;
  Janela& j = **janela;
  j.setWindowLook();
  j.semMoldura();
  j.tamanho(inicial);

  auto vista = VistaWeb::criar(j.hwnd(), dataFile("janela"), address, *criarAmbiente,
                               [&j](const std::string& acao) { return j.agir(acao); });
  if (!vista) {
    logf("WebView2: %s", vista.error().mensagem.c_str());
    return false;
  }
  // The callbacks hold the view by reference; it lives in `vista` until `mostrar` returns, which
  // happens only after the loop has ended.
  j.aoRedimensionar = [&v = **vista](const RECT& area) { v.ajustar(area); };
  j.aoFechar = [&v = **vista] { v.fechar(); };
  j.aoFocar = [&v = **vista] { v.focar(); };
  if (pedeMinimizado()) j.minimizar();

  std::atomic<bool> acabou = false;
  std::thread tarefa(tarefaDaJanela, j.hwnd(), std::cref(quit), std::cref(acabou));
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  // The helper thread holds references to `quit` and `acabou`, so it must stop and be joined
  // before these locals go away.
  acabou = true;
  tarefa.join();
  return true;
}

} // namespace

bool showWindow(const std::string& address, const Sinal& quit) {
  // COM, and with it the view, belongs to this thread for the life of the window.
  bool comIniciado = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
  bool mostrou = mostrar(address, quit);
  if (!mostrou) logf("WebView2 indisponível; abrindo no Edge");
  // `SUCCEEDED` also covers S_FALSE (COM already initialized on this thread), which likewise needs
  // a matching `CoUninitialize`.
  if (comIniciado) CoUninitialize();
  return mostrou;
}

} // namespace rivanto
