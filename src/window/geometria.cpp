/*
 * Maps the named window-size presets to pixel sizes and fits a size into a work area, centred.
 */
#include "window/geometria.h"

#include <algorithm>
#include <map>

namespace rivanto {

namespace {
const std::map<std::string, Tamanho> tamanhos = {{"1100x720", {1100, 720}},
                                                 {"1280x820", {1280, 820}},
                                                 {"1440x900", {1440, 900}},
                                                 {"1600x960", {1600, 960}}};
} // namespace

bool tamanhoConhecido(const std::string& nome) {
  return tamanhos.contains(nome);
}

Tamanho tamanhoJanela(const std::string& nome) {
  auto it = tamanhos.find(nome);
  return it == tamanhos.end() ? Tamanho{1280, 820} : it->second;
}

Retangulo centradoNaArea(const Retangulo& area, Tamanho tamanho) {
  int larguraArea = area.Right - area.Left, alturaArea = area.Bottom - area.Top;
  // Each side is clamped to the area and the leftover is split evenly. An area of (0,0,1920,1040)
  // with 1280 × 820 gives left 320, top 110, right 1600, bottom 930; 1440 × 900 in a 1366 × 728
  // area fills that area exactly.
  int largura = std::min(tamanho.largura, larguraArea);
  int altura = std::min(tamanho.altura, alturaArea);
  int left = area.Left + (larguraArea - largura) / 2;
  int top = area.Top + (alturaArea - altura) / 2;
  return {left, top, left + largura, top + altura};
}

} // namespace rivanto
