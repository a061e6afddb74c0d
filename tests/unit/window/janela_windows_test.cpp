// The native window on a real (virtual) screen: these run only with a display, through
// tests/window/janela_test.sh, which starts Xvfb for them; the plain unit run leaves them out.
#include "window/janela_windows.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "base/environment.h"

namespace rivanto {
namespace {

Retangulo retanguloDe(HWND hwnd) {
  RECT r{};
  GetWindowRect(hwnd, &r);
  return {static_cast<std::int32_t>(r.left), static_cast<std::int32_t>(r.top),
          static_cast<std::int32_t>(r.right), static_cast<std::int32_t>(r.bottom)};
}

bool temRegiao(HWND hwnd) {
  HRGN regiao = CreateRectRgn(0, 0, 0, 0);
  int tipo = GetWindowRgn(hwnd, regiao);
  DeleteObject(regiao);
  return tipo != ERROR;
}

// Takes the next message of this thread's queue for the window, if there is one.
std::optional<MSG> proximaMensagem(HWND hwnd, UINT primeira, UINT ultima) {
  MSG msg;
  if (!PeekMessageW(&msg, hwnd, primeira, ultima, PM_REMOVE)) return std::nullopt;
  return msg;
}

void processarMensagens() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

std::unique_ptr<Janela> janelaSemMoldura(Tamanho tamanho) {
  auto criada = Janela::criar("Rivanto", tamanho);
  EXPECT_TRUE(criada) << (criada ? "" : criada.error().mensagem);
  if (!criada) return nullptr;
  (*criada)->setWindowLook();
  (*criada)->semMoldura();
  (*criada)->tamanho(tamanho);
  processarMensagens();
  return std::move(*criada);
}

// Saves what the screen shows of the window as a 24-bit BMP.
void capturar(HWND hwnd, const std::string& caminho) {
  RECT r{};
  GetWindowRect(hwnd, &r);
  int largura = r.right - r.left, altura = r.bottom - r.top;
  HDC tela = GetDC(nullptr);
  HDC memoria = CreateCompatibleDC(tela);
  HBITMAP imagem = CreateCompatibleBitmap(tela, largura, altura);
  HGDIOBJ antiga = SelectObject(memoria, imagem);
  BitBlt(memoria, 0, 0, largura, altura, tela, r.left, r.top, SRCCOPY);
  SelectObject(memoria, antiga);
  BITMAPINFOHEADER info{};
  info.biSize = sizeof info;
  info.biWidth = largura;
  info.biHeight = altura;
  info.biPlanes = 1;
  info.biBitCount = 24;
  int linha = (largura * 3 + 3) & ~3;
  std::vector<char> pixels(static_cast<std::size_t>(linha) * altura);
  GetDIBits(memoria, imagem, 0, altura, pixels.data(), reinterpret_cast<BITMAPINFO*>(&info),
            DIB_RGB_COLORS);
  BITMAPFILEHEADER arquivo{};
  arquivo.bfType = 0x4D42;
  arquivo.bfOffBits = sizeof arquivo + sizeof info;
  arquivo.bfSize = static_cast<DWORD>(arquivo.bfOffBits + pixels.size());
  if (FILE* saida = std::fopen(caminho.c_str(), "wb")) {
    std::fwrite(&arquivo, sizeof arquivo, 1, saida);
    std::fwrite(&info, sizeof info, 1, saida);
    std::fwrite(pixels.data(), 1, pixels.size(), saida);
    std::fclose(saida);
  }
  DeleteObject(imagem);
  DeleteDC(memoria);
  ReleaseDC(nullptr, tela);
}

TEST(JanelaNaTela, FramelessRoundedAndCentredAtEachPreset) {
  for (const char* nome : {"1100x720", "1280x820", "1440x900", "1600x960", ""}) {
    SCOPED_TRACE(nome);
    Tamanho preset = tamanhoJanela(nome);
    auto janela = janelaSemMoldura(preset);
    ASSERT_TRUE(janela);
    HWND hwnd = janela->hwnd();
    // The system adds WS_CLIPSIBLINGS to every top-level window; nothing of a frame is left.
    auto estilo = static_cast<unsigned long>(GetWindowLongPtrW(hwnd, GWL_STYLE));
    EXPECT_EQ(estilo & ~static_cast<unsigned long>(WS_CLIPSIBLINGS), 0x920A0000ul)
        << std::hex << estilo;
    EXPECT_TRUE(IsWindowVisible(hwnd));
    Retangulo area = janela->areaDeTrabalho();
    Retangulo esperado = centradoNaArea(area, preset);
    EXPECT_EQ(retanguloDe(hwnd), esperado);
    // Centred: the same room on both sides (up to the rounding of odd leftovers).
    EXPECT_LE(std::abs((esperado.Left - area.Left) - (area.Right - esperado.Right)), 1);
    EXPECT_LE(std::abs((esperado.Top - area.Top) - (area.Bottom - esperado.Bottom)), 1);
    EXPECT_TRUE(temRegiao(hwnd));
    EXPECT_EQ(janela->estado().cantos, "regiao");
    EXPECT_FALSE(janela->estado().maximizada);
    EXPECT_NE(SendMessageW(hwnd, WM_GETICON, ICON_SMALL, 0), 0);
    EXPECT_NE(SendMessageW(hwnd, WM_GETICON, ICON_BIG, 0), 0);
  }
}

TEST(JanelaNaTela, MaximisesToTheWorkAreaAndRestoresTheSameRectangle) {
  auto janela = janelaSemMoldura({1100, 720});
  ASSERT_TRUE(janela);
  HWND hwnd = janela->hwnd();
  Retangulo antes = retanguloDe(hwnd);
  if (const std::string caminho = getEnv("RIVANTO_CAPTURA_JANELA"); !caminho.empty()) {
    UpdateWindow(hwnd);
    processarMensagens();
    capturar(hwnd, caminho);
  }

  EstadoDaJanela estado = janela->agir("maximizar");
  EXPECT_TRUE(estado.maximizada);
  EXPECT_EQ(estado.cantos, "regiao");
  EXPECT_EQ(retanguloDe(hwnd), janela->areaDeTrabalho());
  EXPECT_FALSE(temRegiao(hwnd)); // square corners while maximised

  // Dragging a maximised window does nothing.
  janela->agir("arrastar");
  EXPECT_FALSE(proximaMensagem(hwnd, WM_JANELA_ARRASTAR, WM_JANELA_ARRASTAR));

  estado = janela->agir("maximizar");
  EXPECT_FALSE(estado.maximizada);
  EXPECT_EQ(retanguloDe(hwnd), antes);
  EXPECT_TRUE(temRegiao(hwnd));
}

TEST(JanelaNaTela, ANewSizeRestoresAMaximisedWindowCentred) {
  auto janela = janelaSemMoldura({1100, 720});
  ASSERT_TRUE(janela);
  janela->agir("maximizar");
  SendMessageW(janela->hwnd(), WM_JANELA_TAMANHO, 1280, 820);
  EXPECT_FALSE(janela->estado().maximizada);
  EXPECT_EQ(retanguloDe(janela->hwnd()), centradoNaArea(janela->areaDeTrabalho(), {1280, 820}));
  EXPECT_TRUE(temRegiao(janela->hwnd()));
}

TEST(JanelaNaTela, DraggingHandsTheMouseToTheSystemsOwnMoveAsACaptionPress) {
  auto janela = janelaSemMoldura({1100, 720});
  ASSERT_TRUE(janela);
  HWND hwnd = janela->hwnd();
  janela->agir("arrastar");
  // First the window's own message, run after the page's mouse press...
  auto pedido = proximaMensagem(hwnd, WM_JANELA_ARRASTAR, WM_JANELA_ARRASTAR);
  ASSERT_TRUE(pedido);
  DispatchMessageW(&*pedido);
  // ...which presses the caption: the system's move loop starts from there.
  auto clique = proximaMensagem(hwnd, WM_NCLBUTTONDOWN, WM_NCLBUTTONDOWN);
  ASSERT_TRUE(clique);
  EXPECT_EQ(clique->wParam, static_cast<WPARAM>(HTCAPTION));
}

TEST(JanelaNaTela, MinimisesAndCloses) {
  auto janela = janelaSemMoldura({1100, 720});
  ASSERT_TRUE(janela);
  HWND hwnd = janela->hwnd();
  std::vector<RECT> ajustes;
  int fechamentos = 0;
  janela->aoRedimensionar = [&](const RECT& area) { ajustes.push_back(area); };
  janela->aoFechar = [&] { ++fechamentos; };

  janela->agir("minimizar");
  EXPECT_TRUE(IsIconic(hwnd));
  ShowWindow(hwnd, SW_RESTORE);
  EXPECT_FALSE(IsIconic(hwnd));
  ASSERT_FALSE(ajustes.empty()); // the view is fitted again to the restored client area
  EXPECT_EQ(ajustes.back().right, 1100);
  EXPECT_EQ(ajustes.back().bottom, 720);

  EXPECT_EQ(janela->agir("info").maximizada, false);
  janela->agir("fechar");
  MSG msg;
  bool saiu = false;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      saiu = true;
      break;
    }
    DispatchMessageW(&msg);
  }
  EXPECT_TRUE(saiu); // the message loop of the window ends
  EXPECT_EQ(fechamentos, 1);
  EXPECT_FALSE(IsWindow(hwnd));
}

} // namespace
} // namespace rivanto
