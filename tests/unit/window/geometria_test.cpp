#include "window/geometria.h"

#include <gtest/gtest.h>

namespace rivanto {
namespace {

TEST(TamanhoJanela, PresetsAndTheDefaultForAnythingElse) {
  struct Caso {
    const char* nome;
    Tamanho esperado;
    bool conhecido;
  } casos[] = {
      {"1100x720", {1100, 720}, true},  {"1280x820", {1280, 820}, true},
      {"1440x900", {1440, 900}, true},  {"1600x960", {1600, 960}, true},
      {"", {1280, 820}, false},         {"800x600", {1280, 820}, false},
      {"1600X960", {1280, 820}, false},
  };
  for (const Caso& caso : casos) {
    EXPECT_EQ(tamanhoJanela(caso.nome), caso.esperado) << caso.nome;
    EXPECT_EQ(tamanhoConhecido(caso.nome), caso.conhecido) << caso.nome;
  }
}

TEST(CentradoNaArea, CentresInsideAWorkAreaThatDoesNotStartAtTheOrigin) {
  // A taskbar on the left: the work area starts at x = 48.
  Retangulo area{48, 0, 1920, 1040};
  EXPECT_EQ(centradoNaArea(area, {1280, 820}), (Retangulo{344, 110, 1624, 930}));
  // Odd leftovers round down, as integer division does.
  EXPECT_EQ(centradoNaArea({0, 0, 1001, 801}, {1000, 800}), (Retangulo{0, 0, 1000, 800}));
}

TEST(CentradoNaArea, APresetLargerThanTheWorkAreaFillsItFromTheTopLeft) {
  EXPECT_EQ(centradoNaArea({0, 0, 1366, 728}, {1600, 960}), (Retangulo{0, 0, 1366, 728}));
  // Only the dimension that does not fit is clamped.
  EXPECT_EQ(centradoNaArea({0, 0, 1366, 728}, {1100, 960}), (Retangulo{133, 0, 1233, 728}));
}

} // namespace
} // namespace rivanto
