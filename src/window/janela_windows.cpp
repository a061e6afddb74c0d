#include "window/janela_windows.h"

#include <dwmapi.h>

#include "base/text.h"
#include "window/icone.h"

namespace rivanto {

namespace {

constexpr wchar_t classeDaJanela[] = L"RivantoJanela";
// WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN | WS_SYSMENU | WS_MINIMIZEBOX
constexpr LONG_PTR estiloSemMoldura = 0x920A0000;

// DwmSetWindowAttribute, when this system has it (it is looked up, never linked).
using DefinirAtributo = HRESULT(WINAPI*)(HWND, DWORD, LPCVOID, DWORD);
DefinirAtributo definirAtributo() {
  static DefinirAtributo funcao = [] {
    HMODULE dwm = LoadLibraryExW(L"dwmapi.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (!dwm) return DefinirAtributo(nullptr);
    return reinterpret_cast<DefinirAtributo>(
        reinterpret_cast<void*>(GetProcAddress(dwm, "DwmSetWindowAttribute")));
  }();
  return funcao;
}

void atributo(HWND hwnd, DWORD nome, DWORD valor) {
  if (auto definir = definirAtributo()) definir(hwnd, nome, &valor, sizeof valor);
}

Retangulo retangulo(const RECT& r) {
  return {static_cast<std::int32_t>(r.left), static_cast<std::int32_t>(r.top),
          static_cast<std::int32_t>(r.right), static_cast<std::int32_t>(r.bottom)};
}

bool registrarClasse() {
  static bool registrada = [] {
    WNDCLASSEXW classe{};
    classe.cbSize = sizeof classe;
    classe.lpfnWndProc = DefWindowProcW; // replaced per window once its object exists
    classe.hInstance = GetModuleHandleW(nullptr);
    classe.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    // The interface's background, so a frame drawn before the page paints is not white.
    classe.hbrBackground = CreateSolidBrush(RGB(0x05, 0x05, 0x06));
    classe.lpszClassName = classeDaJanela;
    return RegisterClassExW(&classe) != 0;
  }();
  return registrada;
}

} // namespace

Result<std::unique_ptr<Janela>> Janela::criar(const std::string& titulo, Tamanho tamanho) {
  if (!registrarClasse()) return falha("não consegui registrar a janela");
  std::unique_ptr<Janela> janela(new Janela);
  HWND hwnd = CreateWindowExW(0, classeDaJanela, toWide(titulo).c_str(),
                              WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, CW_USEDEFAULT, CW_USEDEFAULT,
                              tamanho.largura, tamanho.altura, nullptr, nullptr,
                              GetModuleHandleW(nullptr), nullptr);
  if (!hwnd) return falha("não consegui criar a janela");
  janela->hwnd_ = hwnd;
  SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(janela.get()));
  SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Janela::procedimento));
  janela->tamanho(tamanho);
  return janela;
}

Janela::~Janela() {
  if (hwnd_) {
    SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
    DestroyWindow(hwnd_);
  }
}

void Janela::setWindowLook() {
  std::string_view png = iconePng();
  for (auto [lado, tipo] : {std::pair{16, ICON_SMALL}, std::pair{32, ICON_BIG}}) {
    HICON icone =
        CreateIconFromResourceEx(reinterpret_cast<PBYTE>(const_cast<char*>(png.data())),
                                 static_cast<DWORD>(png.size()), TRUE, 0x00030000, lado, lado, 0);
    if (icone) SendMessageW(hwnd_, WM_SETICON, tipo, reinterpret_cast<LPARAM>(icone));
  }
  atributo(hwnd_, 20, 1);          // immersive dark mode
  atributo(hwnd_, 35, 0x000E0C0B); // caption colour, the interface's darkest tone
}

void Janela::semMoldura() {
  // A hidden window is shown through ShowWindow, which does nothing to a window whose style
  // already claims to be visible; it ends with the same style.
  bool visivel = IsWindowVisible(hwnd_);
  SetWindowLongPtrW(hwnd_, GWL_STYLE, visivel ? estiloSemMoldura : estiloSemMoldura & ~WS_VISIBLE);
  if (!visivel) ShowWindow(hwnd_, SW_SHOW);
  cantos_ = "regiao";
  // Only the window region rounds the corners; the system's own rounding would add a border.
  atributo(hwnd_, 33, 1);
}

Retangulo Janela::areaDeTrabalho() const {
  MONITORINFO info{};
  info.cbSize = sizeof info; // 40
  HMONITOR monitor = MonitorFromWindow(hwnd_, MONITOR_DEFAULTTONEAREST);
  if (!monitor || !GetMonitorInfoW(monitor, &info)) return {0, 0, 1366, 728};
  return retangulo(info.rcWork);
}

void Janela::tamanho(Tamanho tamanho) {
  posicionar(centradoNaArea(areaDeTrabalho(), tamanho));
}

void Janela::posicionar(const Retangulo& r) {
  SetWindowPos(hwnd_, nullptr, r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top,
               SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
  recortar(r.Right - r.Left, r.Bottom - r.Top);
}

void Janela::recortar(int largura, int altura) {
  if (cantos_ != "regiao") return;
  if (maximizada_) {
    SetWindowRgn(hwnd_, nullptr, TRUE);
    return;
  }
  HRGN regiao = CreateRoundRectRgn(0, 0, largura + 1, altura + 1, 40, 40);
  if (!regiao) return;
  // The system owns the region from here on.
  if (!SetWindowRgn(hwnd_, regiao, TRUE)) DeleteObject(regiao);
}

void Janela::alternarMaximizar() {
  if (maximizada_) {
    maximizada_ = false;
    posicionar(antes_);
    return;
  }
  RECT atual{};
  GetWindowRect(hwnd_, &atual);
  antes_ = retangulo(atual);
  maximizada_ = true;
  posicionar(areaDeTrabalho());
}

void Janela::minimizar() {
  ShowWindow(hwnd_, SW_MINIMIZE);
}

void Janela::arrastar() {
  ReleaseCapture();
  PostMessageW(hwnd_, WM_NCLBUTTONDOWN, HTCAPTION, 0);
}

EstadoDaJanela Janela::agir(const std::string& acao) {
  if (acao == "arrastar") {
    // After the current message, so the page's mouse press has been handled first.
    if (!maximizada_) PostMessageW(hwnd_, WM_JANELA_ARRASTAR, 0, 0);
  } else if (acao == "maximizar") {
    alternarMaximizar();
  } else if (acao == "minimizar") {
    minimizar();
  } else if (acao == "fechar") {
    PostMessageW(hwnd_, WM_JANELA_FECHAR, 0, 0);
  }
  return estado();
}

LRESULT CALLBACK Janela::procedimento(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  auto* janela = reinterpret_cast<Janela*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (!janela) return DefWindowProcW(hwnd, msg, wp, lp);
  return janela->tratar(hwnd, msg, wp, lp);
}

LRESULT Janela::tratar(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
  case WM_SIZE:
    if (aoRedimensionar && wp != SIZE_MINIMIZED) {
      RECT area{};
      GetClientRect(hwnd_, &area);
      aoRedimensionar(area);
    }
    return 0;
  case WM_JANELA_TAMANHO:
    // A new size restores a maximised window to it, centred.
    maximizada_ = false;
    tamanho({static_cast<int>(wp), static_cast<int>(lp)});
    return 0;
  case WM_SETFOCUS:
    // The keyboard belongs to the page, never to the empty frame around it.
    if (aoFocar) aoFocar();
    return 0;
  case WM_JANELA_ARRASTAR:
    arrastar();
    return 0;
  case WM_JANELA_FECHAR:
    if (aoFechar) aoFechar();
    DestroyWindow(hwnd_);
    return 0;
  case WM_CLOSE:
    if (aoFechar) aoFechar();
    DestroyWindow(hwnd_);
    return 0;
  case WM_DESTROY:
    hwnd_ = nullptr;
    PostQuitMessage(0);
    return 0;
  default:
    return DefWindowProcW(hwnd, msg, wp, lp);
  }
}

} // namespace rivanto
