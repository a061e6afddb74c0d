// Sizes and placement of the application window, independent of the windowing system.
#pragma once

#include <cstdint>
#include <string>

namespace rivanto {

struct Tamanho {
  int largura = 0;
  int altura = 0;
  bool operator==(const Tamanho&) const = default;
};

// The Windows RECT: left, top, right and bottom edges.
struct Retangulo {
  std::int32_t Left = 0;
  std::int32_t Top = 0;
  std::int32_t Right = 0;
  std::int32_t Bottom = 0;
  bool operator==(const Retangulo&) const = default;
};

// Whether `nome` is one of the window size presets ("1100x720", "1280x820", …).
bool tamanhoConhecido(const std::string& nome);
// The preset of that name; 1280 × 820 when the name is empty or unknown.
Tamanho tamanhoJanela(const std::string& nome);
// The window rectangle of `tamanho` clamped to the work area and centred in it.
Retangulo centradoNaArea(const Retangulo& area, Tamanho tamanho);

} // namespace rivanto
