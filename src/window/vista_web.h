// The embedded browser view of the window (Windows only): created inside a native window from a
// WebView2 environment, with the bridge script added before the page loads and the page's
// messages answered by the window.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <string>

#include "base/erro.h"
#include "window/ponte.h"
#include "window/webview2.h"

namespace rivanto {

// Starts the creation of a WebView2 environment whose user data lives in the folder; the result
// arrives through the handler. The real one goes through the installed runtime; tests give a fake.
using CriarAmbiente = std::function<HRESULT(
    const std::wstring& pastaDeDados,
    webview2::ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* aoCriar)>;

// Runs a bridge action on the window and returns the window's state after it.
using AcaoDaJanela = std::function<EstadoDaJanela(const std::string& acao)>;

class VistaWeb {
public:
  // Creates the environment and the view inside `pai`, waits for both (running the thread's
  // messages meanwhile), sets the view up and navigates to `endereco`.
  static Result<std::unique_ptr<VistaWeb>> criar(HWND pai, const std::string& pastaDeDados,
                                                 const std::string& endereco,
                                                 const CriarAmbiente& criarAmbiente,
                                                 AcaoDaJanela acao);
  ~VistaWeb();
  VistaWeb(const VistaWeb&) = delete;
  VistaWeb& operator=(const VistaWeb&) = delete;

  // Fits the view to the parent's client area.
  void ajustar(const RECT& area);
  // Gives the keyboard focus to the page.
  void focar();
  // Ends the view (and its browser processes); the window stays.
  void fechar();

private:
  VistaWeb() = default;
  webview2::ICoreWebView2Controller* controlador_ = nullptr;
  webview2::ICoreWebView2* vista_ = nullptr;
  webview2::TokenDeEvento mensagens_{};
};

// The installed Evergreen runtime's own entry point, found as Windows finds it (the runtime's
// client key in the registry, then its version folder); an error when there is none.
Result<CriarAmbiente> ambienteDoRuntime();

} // namespace rivanto
