// Fetching a published executable into the update folder: streamed to a ".parcial" file, bounded
// in size, checked against the published SHA-256, and given its final name only once verified.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "base/erro.h"
#include "base/http_client.h"
#include "update/versao_nova.h"

namespace rivanto {

// The downloads' own client: ordinary certificate verification (never the registry's pin), no
// extra headers, ten minutes for the whole exchange.
struct ClienteDownload {
  std::shared_ptr<HttpTransport> transporte;
  std::chrono::milliseconds timeout = std::chrono::minutes(10);
};

// No published executable is allowed to be larger than this.
inline constexpr std::int64_t tamanhoMaximo = 200ll << 20;

// Downloads and verifies `v`; returns the path of the verified executable. Progress is reported
// in whole percent when the size is known. A refusal leaves no partial file behind.
Result<std::string> baixar(const ClienteDownload& cliente,
                           const std::function<void(int)>& progresso, const VersaoNova& v);

} // namespace rivanto
