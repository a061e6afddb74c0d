#include "core/versao.h"

#include <string>

namespace rivanto {

namespace {

const char marcador[] = "rivanto-versao=0.9.7;";

// The marker's bytes as they are in the loaded file: the compiler is kept from folding the text
// into the places that use it, so the file holds the version in one place only.
const char* marcadorNoArquivo() {
  const char* p = marcador;
  asm volatile("" : "+r"(p));
  return p;
}

} // namespace

const char* versionMarker() {
  return marcadorNoArquivo();
}

const char* appVersion() {
  static const std::string versao = [] {
    std::string texto = marcadorNoArquivo();
    auto igual = texto.find('='), fim = texto.find(';');
    return texto.substr(igual + 1, fim - igual - 1);
  }();
  return versao.c_str();
}

} // namespace rivanto
