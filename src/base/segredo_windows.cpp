/*
 * Seals secrets with Windows data protection for the current user and stores them as text: a
 * "dpapi:" prefix followed by base64 of the protected bytes. Opening checks the prefix, decodes,
 * unprotects, and zeroes the system-allocated buffer before freeing it.
 */
#include "base/segredo.h"

#include <windows.h>

#include <dpapi.h>

#include "base/crypto.h"
#include "base/filestore.h"

namespace rivanto {

namespace {

constexpr std::string_view prefixo = "dpapi:";

// The blob only views the bytes, so they must outlive the call it is passed to; the const_cast
// exists because DATA_BLOB takes a non-const pointer.
DATA_BLOB blobDe(std::string_view bytes) {
  return DATA_BLOB{static_cast<DWORD>(bytes.size()),
                   reinterpret_cast<BYTE*>(const_cast<char*>(bytes.data()))};
}

// Takes over a buffer allocated by CryptProtectData or CryptUnprotectData: it is copied out,
// zeroed and released with LocalFree.
std::string bytesDe(DATA_BLOB& blob) {
  std::string out(reinterpret_cast<const char*>(blob.pbData), blob.cbData);
  SecureZeroMemory(blob.pbData, blob.cbData);
  LocalFree(blob.pbData);
  return out;
}

} // namespace

Result<std::string> selarSegredo(std::string_view segredo) {
  DATA_BLOB entrada = blobDe(segredo), saida{};
  // CRYPTPROTECT_UI_FORBIDDEN makes the call fail rather than show a prompt.
  if (!CryptProtectData(&entrada, L"Rivanto", nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN,
                        &saida))
    return falha("não consegui proteger o segredo: " + lastSystemError());
  return std::string(prefixo) + base64Encode(bytesDe(saida));
}

Result<std::string> abrirSegredo(std::string_view selado) {
  // Text that does not carry the prefix, such as an unsealed token, is rejected before any
  // decoding.
  if (!selado.starts_with(prefixo)) return falha("segredo em formato desconhecido");
  auto bytes = base64Decode(selado.substr(prefixo.size()));
  if (!bytes) return std::unexpected(bytes.error());
  DATA_BLOB entrada = blobDe(*bytes), saida{};
  if (!CryptUnprotectData(&entrada, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN,
                          &saida))
    return falha("não consegui abrir o segredo: " + lastSystemError());
  return bytesDe(saida);
}

} // namespace rivanto
