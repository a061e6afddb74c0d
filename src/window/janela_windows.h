// The native frameless window (Windows only): its look, its rounded region, sizing and centring
// in the work area, maximising to the work area and back, and the bridge's actions. Every call
// runs on the thread that created the window.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <string>

#include "base/erro.h"
#include "window/geometria.h"
#include "window/ponte.h"

namespace rivanto {

// Messages other threads post to the window so that its own thread does the work.
inline constexpr UINT WM_JANELA_TAMANHO = WM_APP + 1; // wParam width, lParam height
inline constexpr UINT WM_JANELA_FECHAR = WM_APP + 2;
inline constexpr UINT WM_JANELA_ARRASTAR = WM_APP + 3;

class Janela {
public:
  // A hidden, ordinary window with the title, centred in the work area at `tamanho`.
  static Result<std::unique_ptr<Janela>> criar(const std::string& titulo, Tamanho tamanho);
  ~Janela();
  Janela(const Janela&) = delete;
  Janela& operator=(const Janela&) = delete;

  HWND hwnd() const { return hwnd_; }

  // The program's icon and the dark frame colours.
  void setWindowLook();
  // Drops caption and borders (the window stays minimisable from the taskbar) and rounds the
  // corners by a window region from then on.
  void semMoldura();
  void tamanho(Tamanho tamanho);
  void alternarMaximizar();
  void minimizar();
  // Starts the system's own move of the window with the mouse.
  void arrastar();
  // One bridge action ("arrastar", "maximizar", "minimizar", "fechar", anything else only
  // reads) and the state after it.
  EstadoDaJanela agir(const std::string& acao);
  EstadoDaJanela estado() const { return {cantos_, maximizada_}; }

  // Called when the client area changes size (to fit the view) and before the window goes.
  std::function<void(const RECT&)> aoRedimensionar;
  std::function<void()> aoFechar;
  // Called when the window gets the keyboard focus, to hand it to the view.
  std::function<void()> aoFocar;

  // The work area of the monitor nearest to the window; (0, 0, 1366, 728) when unreadable.
  Retangulo areaDeTrabalho() const;

private:
  Janela() = default;
  static LRESULT CALLBACK procedimento(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
  LRESULT tratar(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
  void posicionar(const Retangulo& r);
  void recortar(int largura, int altura);

  HWND hwnd_ = nullptr;
  std::string cantos_;
  bool maximizada_ = false;
  Retangulo antes_{};
};

} // namespace rivanto
