// Asking the registry for the newest published version, and how the update task is woken.
#pragma once

#include "base/erro.h"
#include "registry/cliente.h"
#include "update/versao_nova.h"

namespace rivanto {

// The newest version the registry publishes; the first check after start waits less for it.
Result<VersaoNova> perguntarVersao(const RegistroAlvo& alvo, bool primeira);

// Why the update task's wait between passes ended.
enum class Despertar { tempo, atualizarJa, procurarJa, parar };

} // namespace rivanto
