/*
 * Builds the fixed boost catalogue once, on the first call to boosts(), and answers lookups and
 * the recommended level from it. Each entry lists registry values to set, or is flagged as the
 * power-plan switch, as carried out in-app, or as repeated per network interface. The order of the
 * add calls is the order in which the engine applies, undoes and lists boosts. Of the 19 entries,
 * 6 are level 1, 8 are level 2 and 5 are level 3.
 */
#include <algorithm>

#include "base/text.h"
#include "pc/boost.h"

namespace rivanto {
namespace {

ValorReg numero(const char* raiz, const char* caminho, const char* nome, std::uint32_t num) {
  // Fields follow ValorReg's declaration order: Raiz, Caminho, Nome, Num, Texto, EhTexto; a number
  // leaves Texto empty.
  return {raiz, caminho, nome, num, "", false};
}

ValorReg texto(const char* raiz, const char* caminho, const char* nome, const char* valor) {
  // A text stores 0 in Num, which alvo() ignores because EhTexto is set.
  return {raiz, caminho, nome, 0, valor, true};
}

const char* const multimidia = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Multimedia\\"
                               "SystemProfile";
const char* const tarefasJogos = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Multimedia\\"
                                 "SystemProfile\\Tasks\\Games";
// The engine replaces this path with each interface's own subkey under it, so values are never
// written here directly.
const char* const interfaces = "SYSTEM\\CurrentControlSet\\Services\\Tcpip\\Parameters\\Interfaces";

std::vector<Boost> catalogo() {
  std::vector<Boost> b;
  auto add = [&b](const char* id, const char* nome, const char* grupo, int nivel, bool reiniciar,
                  const char* desc, std::vector<ValorReg> regs = {}) -> Boost& {
    // add takes the group before the description; here they are put back in Boost's order ID,
    // Nome, Desc, Grupo, Nivel, Reiniciar, Regs, leaving the three flags false.
    b.push_back(Boost{id, nome, desc, grupo, nivel, reiniciar, std::move(regs)});
    // The returned reference is only used to set a flag before the next add, whose push_back may
    // reallocate and invalidate it.
    return b.back();
  };
  add("energia", "Plano de energia de desempenho", "Desempenho", 1, false,
      "Usa o plano Desempenho Máximo (ou Alto Desempenho) do Windows, para o processador não "
      "reduzir a velocidade no meio do jogo.")
      .Energia = true;
  add("modo-jogo", "Modo de Jogo do Windows", "Desempenho", 1, false,
      "Liga o Modo de Jogo, que dá prioridade ao jogo e segura atualizações do Windows enquanto "
      "você joga.",
      {numero("HKCU", "Software\\Microsoft\\GameBar", "AutoGameModeEnabled", 1),
       numero("HKCU", "Software\\Microsoft\\GameBar", "AllowAutoGameMode", 1)});
  add("gravacao-xbox", "Desligar a gravação em segundo plano", "Gráficos", 1, false,
      "Desliga a gravação automática da Xbox Game Bar, que grava os últimos minutos do jogo e "
      "gasta GPU e disco.",
      {numero("HKCU", "System\\GameConfigStore", "GameDVR_Enabled", 0),
       numero("HKCU", "Software\\Microsoft\\Windows\\CurrentVersion\\GameDVR", "AppCaptureEnabled",
              0)});
  add("prioridade-jogo", "Prioridade alta para o jogo", "Desempenho", 1, false,
      "Com o Rivanto aberto, o jogo roda com prioridade alta no processador.")
      .NoApp = true;
  add("ram-jogo", "Limpar a memória ao abrir o jogo", "Desempenho", 1, false,
      "Quando o jogo abre, o Rivanto libera a memória que os outros programas não estão usando.")
      .NoApp = true;
  // Reiniciar true makes an applied boost raise the page's restart flag.
  add("rede-multimidia", "Rede sem limite de multimídia", "Rede", 2, true,
      "Tira o limite que o Windows põe na rede enquanto toca som ou vídeo, e reserva menos "
      "processador para tarefas de fundo.",
      {numero("HKLM", multimidia, "NetworkThrottlingIndex", 4294967295u),
       numero("HKLM", multimidia, "SystemResponsiveness", 10)});
  add("tarefas-jogos", "Prioridade dos jogos no agendador", "Desempenho", 2, true,
      "Diz ao Windows para dar mais processador e GPU às tarefas de jogo.",
      {numero("HKLM", tarefasJogos, "GPU Priority", 8), numero("HKLM", tarefasJogos, "Priority", 6),
       texto("HKLM", tarefasJogos, "Scheduling Category", "High"),
       texto("HKLM", tarefasJogos, "SFIO Priority", "High")});
  add("mouse", "Mouse sem aceleração", "Sistema", 2, true,
      "Desliga a \"precisão do ponteiro\": o mouse anda sempre o mesmo tanto, o que ajuda a "
      "mirar.",
      {texto("HKCU", "Control Panel\\Mouse", "MouseSpeed", "0"),
       texto("HKCU", "Control Panel\\Mouse", "MouseThreshold1", "0"),
       texto("HKCU", "Control Panel\\Mouse", "MouseThreshold2", "0")});
  add("power-throttling", "Sem economia de energia nos programas", "Desempenho", 2, true,
      "Impede o Windows de reduzir a velocidade de programas que ele acha que estão em segundo "
      "plano.",
      {numero("HKLM", "SYSTEM\\CurrentControlSet\\Control\\Power\\PowerThrottling",
              "PowerThrottlingOff", 1)});
  add("apps-fundo", "Desligar apps em segundo plano", "Sistema", 2, false,
      "Os apps da Microsoft Store param de rodar escondidos e gastar memória.",
      {numero("HKCU", "Software\\Microsoft\\Windows\\CurrentVersion\\BackgroundAccessApplications",
              "GlobalUserDisabled", 1)});
  add("nagle", "Resposta rápida da rede (sem Nagle)", "Rede", 3, true,
      "Faz o Windows mandar os pacotes pequenos na hora, sem juntar. Ajuda nos jogos que usam "
      "TCP.",
      {numero("HKLM", interfaces, "TcpAckFrequency", 1),
       numero("HKLM", interfaces, "TCPNoDelay", 1)})
      .PorRede = true;
  add("gpu-agendamento", "Agendamento de GPU por hardware", "Gráficos", 3, true,
      "A própria placa de vídeo organiza o trabalho dela, o que pode reduzir o atraso dos "
      "quadros. Precisa de placa e driver recentes.",
      {numero("HKLM", "SYSTEM\\CurrentControlSet\\Control\\GraphicsDrivers", "HwSchMode", 2)});
  add("efeitos-visuais", "Efeitos visuais para desempenho", "Gráficos", 3, true,
      "Desliga animações e sombras do Windows. A área de trabalho fica mais simples e sobra mais "
      "para o jogo.",
      {numero("HKCU", "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\VisualEffects",
              "VisualFXSetting", 2)});
  add("notificacoes", "Desligar as notificações", "Sistema", 3, false,
      "Os avisos do Windows param de aparecer por cima do jogo.",
      {numero("HKCU", "Software\\Microsoft\\Windows\\CurrentVersion\\PushNotifications",
              "ToastEnabled", 0)});
  add("menu-rapido", "Menus mais rápidos", "Desempenho", 1, false,
      "Os menus do Windows abrem na hora, sem a espera de meio segundo.",
      {texto("HKCU", "Control Panel\\Desktop", "MenuShowDelay", "0")});
  add("transparencia", "Desligar a transparência", "Gráficos", 2, false,
      "Tira o efeito de vidro das janelas e da barra de tarefas. Ajuda principalmente nas placas "
      "de vídeo integradas.",
      {numero("HKCU", "Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
              "EnableTransparency", 0)});
  add("entrega-updates", "Atualizações sem enviar para outros PCs", "Rede", 2, false,
      "O Windows para de mandar pedaços de atualização para outros PCs pela sua internet, o que "
      "pode subir o ping.",
      {numero("HKLM", "SOFTWARE\\Policies\\Microsoft\\Windows\\DeliveryOptimization",
              "DODownloadMode", 0)});
  // Shared path of the three values below.
  const char* const conteudo =
      "Software\\Microsoft\\Windows\\CurrentVersion\\ContentDeliveryManager";
  add("dicas", "Desligar dicas e sugestões", "Sistema", 2, false,
      "Sem propagandas e sugestões do Windows no menu Iniciar e nas notificações.",
      {numero("HKCU", conteudo, "SystemPaneSuggestionsEnabled", 0),
       numero("HKCU", conteudo, "SubscribedContent-338389Enabled", 0),
       numero("HKCU", conteudo, "SoftLandingEnabled", 0)});
  add("fechar-rapido", "Programas travados fecham mais rápido", "Desempenho", 3, true,
      "O Windows espera menos antes de fechar um programa que parou de responder.",
      {texto("HKCU", "Control Panel\\Desktop", "WaitToKillAppTimeout", "2000"),
       texto("HKCU", "Control Panel\\Desktop", "HungAppTimeout", "1000")});
  return b;
}

} // namespace

const std::vector<Boost>& boosts() {
  // A function-local static is built once even with concurrent first calls, and the pointers
  // findBoost hands out stay valid for the rest of the run.
  static const std::vector<Boost> lista = catalogo();
  return lista;
}

const Boost* findBoost(const std::string& id) {
  const auto& lista = boosts();
  // Linear search by exact ID; the first match wins, nullptr when none.
  auto it = std::find_if(lista.begin(), lista.end(), [&](const Boost& b) { return b.ID == id; });
  return it == lista.end() ? nullptr : &*it;
}

int nivelRecomendado(const SysInfo& info) {
  std::string gpu = toLowerAscii(info.GPUName);
  bool dedicada = false;
  for (const char* marca : {"nvidia", "geforce", "rtx", "radeon rx", " rx ", "arc "})
    if (gpu.find(marca) != std::string::npos) dedicada = true;
  // No dedicated card always gives 1. With one, RAMTotal 8 gives 1, 16 gives 2, 32 gives 3; the
  // limits 9 and 31 let totals just off the round sizes fall on the right side.
  if (info.RAMTotal <= 9 || !dedicada) return 1;
  if (info.RAMTotal >= 31) return 3;
  return 2;
}

} // namespace rivanto
