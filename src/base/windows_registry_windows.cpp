/*
 * Wraps each registry call the program makes so that callers see the value type of
 * valor_registro.h and a Result instead of raw LSTATUS codes. Every function opens its own Chave,
 * uses it and lets the destructor close it, so no handle outlives a call and calls can come in any
 * order. Reads treat a missing key or value as "not there", while enumeration treats a missing key
 * as an error. Strings go through toWide and fromWide at the boundary, so names and texts are
 * UTF-8 on this side and UTF-16 on the registry side.
 */
#include "base/windows_registry.h"

#include "base/filestore.h"
#include "base/text.h"

namespace rivanto {
namespace {

// Registry calls answer with an error code rather than through the last error; the system's
// own wording of it is the message.
Erro registryError(LSTATUS status) {
  // The status is stored as the thread's last error right before lastSystemError runs, so the code
  // it formats is this status and not an older one.
  SetLastError(static_cast<DWORD>(status));
  return Erro{lastSystemError()};
}

// An open key, closed when the scope ends.
class Chave {
public:
  // key_ stays null until open or create succeeds, so the destructor closes only a key that was
  // really opened.
  Chave() = default;
  ~Chave() {
    if (key_) RegCloseKey(key_);
  }
  // Copying is refused so that two objects can never close the same key.
  Chave(const Chave&) = delete;
  Chave& operator=(const Chave&) = delete;

  LSTATUS open(HKEY raiz, const std::string& caminho, REGSAM access) {
    // KEY_WOW64_64KEY is added to every access mask, so a 32-bit build also reaches the 64-bit
    // view.
    return RegOpenKeyExW(raiz, toWide(caminho).c_str(), 0, access | KEY_WOW64_64KEY, &key_);
  }
  LSTATUS create(HKEY raiz, const std::string& caminho, REGSAM access) {
    return RegCreateKeyExW(raiz, toWide(caminho).c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                           access | KEY_WOW64_64KEY, nullptr, &key_, nullptr);
  }
  HKEY get() const { return key_; }

private:
  HKEY key_ = nullptr;
};

// A string value as stored, without expanding it; the stored text need not end in a null.
Result<std::string> readText(HKEY key, const std::wstring& nome, DWORD size) {
  for (;;) {
    // `size` is in bytes. One wchar_t more than the stored length leaves room for a terminator the
    // stored text may lack. For example, 10 bytes gives a buffer of 6 characters, offered as 12
    // bytes.
    std::wstring text(size / sizeof(wchar_t) + 1, L'\0');
    DWORD bytes = static_cast<DWORD>(text.size() * sizeof(wchar_t));
    LSTATUS status = RegQueryValueExW(key, nome.c_str(), nullptr, nullptr,
                                      reinterpret_cast<BYTE*>(text.data()), &bytes);
    // On ERROR_MORE_DATA the call has written the size now needed into `bytes`, so the loop
    // retries with a buffer of that size.
    if (status == ERROR_MORE_DATA) { // it grew in between
      size = bytes;
      continue;
    }
    if (status != ERROR_SUCCESS) return std::unexpected(registryError(status));
    // The text is cut at its first null within the bytes actually returned. A stored "ab\0" of 6
    // bytes becomes "ab", and text without a null keeps all bytes/2 characters.
    text.resize(wcsnlen(text.c_str(), bytes / sizeof(wchar_t)));
    return fromWide(text);
  }
}

} // namespace

HKEY raizReg(const std::string& raiz) {
  return raiz == "HKLM" ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
}

Result<Leitura> lerRegistro(HKEY raiz, const std::string& caminho, const std::string& nome) {
  Chave chave;
  if (chave.open(raiz, caminho, KEY_QUERY_VALUE) != ERROR_SUCCESS) return Leitura{};
  std::wstring wideNome = toWide(nome);
  DWORD type = 0, size = 0;
  // The first query passes no buffer and only learns the kind and byte size. Any failure here,
  // including a missing value, reads as not existing.
  if (RegQueryValueExW(chave.get(), wideNome.c_str(), nullptr, &type, nullptr, &size) !=
      ERROR_SUCCESS)
    return Leitura{};
  if (type == REG_SZ || type == REG_EXPAND_SZ) {
    auto text = readText(chave.get(), wideNome, size);
    if (!text) return std::unexpected(text.error());
    return Leitura{*text, true};
  }
  if (type == REG_DWORD) {
    // A REG_DWORD is read straight into a 4-byte number.
    DWORD number = 0, bytes = sizeof number;
    LSTATUS status = RegQueryValueExW(chave.get(), wideNome.c_str(), nullptr, nullptr,
                                      reinterpret_cast<BYTE*>(&number), &bytes);
    if (status != ERROR_SUCCESS) return std::unexpected(registryError(status));
    return Leitura{static_cast<std::uint32_t>(number), true};
  }
  // Any other kind, such as binary or multi-string, exists but carries monostate.
  return Leitura{{}, true};
}

Result<> gravarRegistro(HKEY raiz, const std::string& caminho, const std::string& nome,
                        const Valor& valor) {
  Chave chave;
  // create opens an existing key or makes a missing one, so writing never needs a separate
  // existence check.
  if (LSTATUS status = chave.create(raiz, caminho, KEY_SET_VALUE); status != ERROR_SUCCESS)
    return std::unexpected(registryError(status));
  std::wstring wideNome = toWide(nome);
  LSTATUS status;
  if (const auto* number = std::get_if<std::uint32_t>(&valor)) {
    DWORD data = *number; // little-endian, as REG_DWORD is
    status = RegSetValueExW(chave.get(), wideNome.c_str(), 0, REG_DWORD,
                            reinterpret_cast<const BYTE*>(&data), sizeof data);
  } else if (const auto* text = std::get_if<std::string>(&valor)) {
    std::wstring data = toWide(*text);
    // The size counts the terminating null: "abc" is written as 4 characters, 8 bytes.
    status = RegSetValueExW(chave.get(), wideNome.c_str(), 0, REG_SZ,
                            reinterpret_cast<const BYTE*>(data.c_str()),
                            static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t)));
  } else {
    // A monostate value has no registry form and is refused before anything is written; the key
    // may already have been created by then.
    return falha("tipo de valor desconhecido");
  }
  if (status != ERROR_SUCCESS) return std::unexpected(registryError(status));
  return {};
}

Result<> apagarRegistro(HKEY raiz, const std::string& caminho, const std::string& nome) {
  Chave chave;
  // Failing to open for any reason is taken as nothing to delete, and the call succeeds.
  if (chave.open(raiz, caminho, KEY_SET_VALUE) != ERROR_SUCCESS) return {}; // nothing to delete
  LSTATUS status = RegDeleteValueW(chave.get(), toWide(nome).c_str());
  // A value already gone is not an error, so deleting twice succeeds.
  if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND)
    return std::unexpected(registryError(status));
  return {};
}

Result<std::vector<std::string>> subchavesRegistro(HKEY raiz, const std::string& caminho) {
  Chave chave;
  // Unlike the reads, a key that cannot be opened here is reported as an error.
  if (LSTATUS status = chave.open(raiz, caminho, KEY_ENUMERATE_SUB_KEYS); status != ERROR_SUCCESS)
    return std::unexpected(registryError(status));
  std::vector<std::string> names;
  for (DWORD index = 0;; ++index) {
    wchar_t name[256]; // the longest key name the registry allows is 255 characters
    // `length` goes in as the buffer size in characters and comes back as the name's length
    // without the null, which the view passed to fromWide relies on.
    DWORD length = 256;
    LSTATUS status =
        RegEnumKeyExW(chave.get(), index, name, &length, nullptr, nullptr, nullptr, nullptr);
    if (status == ERROR_NO_MORE_ITEMS) break;
    if (status != ERROR_SUCCESS) return std::unexpected(registryError(status));
    names.push_back(fromWide({name, length}));
  }
  return names;
}

Result<std::vector<std::string>> nomesDeValores(HKEY raiz, const std::string& caminho) {
  Chave chave;
  if (LSTATUS status = chave.open(raiz, caminho, KEY_QUERY_VALUE); status != ERROR_SUCCESS)
    return std::unexpected(registryError(status));
  std::vector<std::string> names;
  for (DWORD index = 0;; ++index) {
    wchar_t name[16384]; // the longest value name the registry allows is 16,383 characters
    // The 16384-character buffer (32 KB) lives on the stack and is reused for each entry.
    DWORD length = 16384;
    LSTATUS status =
        RegEnumValueW(chave.get(), index, name, &length, nullptr, nullptr, nullptr, nullptr);
    // Indexes run from 0 until the registry reports no more items; any other failure drops the
    // names gathered so far.
    if (status == ERROR_NO_MORE_ITEMS) break;
    if (status != ERROR_SUCCESS) return std::unexpected(registryError(status));
    names.push_back(fromWide({name, length}));
  }
  return names;
}

std::optional<std::string> lerBinario(HKEY raiz, const std::string& caminho,
                                      const std::string& nome) {
  Chave chave;
  if (chave.open(raiz, caminho, KEY_QUERY_VALUE) != ERROR_SUCCESS) return std::nullopt;
  std::wstring wideNome = toWide(nome);
  DWORD size = 0;
  // The kind is not asked for, so a value of any kind comes back as its raw stored bytes.
  if (RegQueryValueExW(chave.get(), wideNome.c_str(), nullptr, nullptr, nullptr, &size) !=
      ERROR_SUCCESS)
    return std::nullopt;
  std::string bytes(size, '\0');
  if (RegQueryValueExW(chave.get(), wideNome.c_str(), nullptr, nullptr,
                       reinterpret_cast<BYTE*>(bytes.data()), &size) != ERROR_SUCCESS)
    return std::nullopt;
  // The second query reports the bytes it actually wrote, which may be fewer than the size first
  // returned.
  bytes.resize(size);
  return bytes;
}

Result<> gravarBinario(HKEY raiz, const std::string& caminho, const std::string& nome,
                       std::string_view bytes) {
  Chave chave;
  if (LSTATUS status = chave.create(raiz, caminho, KEY_SET_VALUE); status != ERROR_SUCCESS)
    return std::unexpected(registryError(status));
  // The bytes are stored unchanged as REG_BINARY; their length is narrowed to a DWORD.
  LSTATUS status =
      RegSetValueExW(chave.get(), toWide(nome).c_str(), 0, REG_BINARY,
                     reinterpret_cast<const BYTE*>(bytes.data()), static_cast<DWORD>(bytes.size()));
  if (status != ERROR_SUCCESS) return std::unexpected(registryError(status));
  return {};
}

} // namespace rivanto
