/*
 * Command-line entry of the registry: executar picks a command by the first argument, lerOpcoes
 * checks its "--name value" pairs against that command's required and optional names, and the
 * command runs with the resulting map. servir loads the config, listen address, SQLite storage and
 * TLS identity, prints the certificate line and the address, and blocks until an interrupt closes
 * a shared signal. publicar and avisar check all their input before opening storage, so bad input
 * writes nothing. Bad usage exits with 2, a failed step with 1.
 */
#include "commands.h"

#include <charconv>
#include <cstdio>
#include <map>
#include <set>

#include "base/crypto.h"
#include "base/json.h"
#include "base/log.h"
#include "base/sinal.h"
#include "base/text.h"
#include "core/interrupt.h"
#include "service.h"
#include "sqlite_storage.h"
#include "tls_identity.h"
#include "tls_server.h"

namespace rivanto::registro {

namespace {

constexpr const char* uso =
    "uso:\n"
    "  rivanto-registro servir --dados DIR --endereco HOST:PORTA --config ARQUIVO\n"
    "  rivanto-registro certificado --dados DIR\n"
    "  rivanto-registro publicar --dados DIR --versao V --url URL --sha256 HEX --tamanho BYTES"
    " [--notas TEXTO]\n"
    "  rivanto-registro avisar --dados DIR --titulo TEXTO --texto TEXTO [--id ID] [--data DATA]"
    " [--link URL] [--nivel aviso|novo|info]\n";

using Opcoes = std::map<std::string, std::string>;

// "--name value" pairs; every required one present, nothing unknown, nothing twice.
Result<Opcoes> lerOpcoes(const std::vector<std::string>& args,
                         const std::set<std::string>& required,
                         const std::set<std::string>& optional) {
  Opcoes options;
  // args[0] is the command name, so pairs start at 1: "publicar --dados /x --versao 1.2.0" reads i
  // = 1 and i = 3.
  for (std::size_t i = 1; i < args.size(); i += 2) {
    const std::string& flag = args[i];
    // A flag without "--" gets an empty name, which no command lists, so it is reported as
    // unknown.
    std::string name = flag.rfind("--", 0) == 0 ? flag.substr(2) : "";
    if (!required.contains(name) && !optional.contains(name))
      return falha("opção desconhecida: " + flag);
    // The name is checked before the value, so an unknown trailing flag is reported as unknown,
    // not as missing its value.
    if (i + 1 >= args.size()) return falha("falta o valor de " + flag);
    if (!options.emplace(name, args[i + 1]).second) return falha("opção repetida: " + flag);
  }
  for (const std::string& name : required)
    if (!options.contains(name)) return falha("falta --" + name);
  return options;
}

// Prints the message and gives 1, so a command can return it directly.
int falhou(const Erro& erro) {
  std::fprintf(stderr, "rivanto-registro: %s\n", erro.mensagem.c_str());
  return 1;
}

void linha(const std::string& text) {
  std::printf("%s\n", text.c_str());
  // Flushed at once so a process reading the pipe sees each line as it is written.
  std::fflush(stdout);
}

// An empty part fails, which rejects "1.", ".2" and "1..2".
bool soDigitos(std::string_view text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// "1.2.0": whole numbers joined by dots, as the desktop compares them.
bool versaoValida(std::string_view text) {
  // "1.2.0" checks "1", then "2", then "0", finds no more dots and accepts; "1." leaves an empty
  // last part and fails.
  for (;;) {
    std::size_t dot = text.find('.');
    if (!soDigitos(text.substr(0, dot))) return false;
    if (dot == std::string_view::npos) return true;
    text.remove_prefix(dot + 1);
  }
}

bool comeca(std::string_view text, std::string_view prefix) {
  return text.size() > prefix.size() && text.substr(0, prefix.size()) == prefix;
}

// "HOST:PORT", an IPv6 host in brackets.
Result<std::pair<std::string, unsigned short>> lerEndereco(const std::string& text) {
  // The last colon, so "[::1]:8443" splits before 8443 and the brackets are then dropped.
  std::size_t colon = text.rfind(':');
  if (colon == std::string::npos) return falha("--endereco deve ser HOST:PORTA");
  std::string host = text.substr(0, colon), port = text.substr(colon + 1);
  if (host.size() > 2 && host.front() == '[' && host.back() == ']')
    host = host.substr(1, host.size() - 2);
  unsigned number = 0;
  // The end check refuses trailing text such as "80x"; port 0 passes.
  auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), number);
  if (host.empty() || ec != std::errc() || end != port.data() + port.size() || number > 65535)
    return falha("--endereco deve ser HOST:PORTA");
  return std::pair{host, static_cast<unsigned short>(number)};
}

int servir(const Opcoes& o) {
  logToStderr();
  // Before anything is printed: a supervisor may ask it to stop as soon as it says it serves.
  static Sinal parar;
  onInterrupt([] { parar.fechar(); });
  auto config = loadConfig(o.at("config"));
  if (!config) return falhou(config.error());
  auto endereco = lerEndereco(o.at("endereco"));
  if (!endereco) return falhou(endereco.error());
  auto storage = SqliteStorage::abrir(o.at("dados"));
  if (!storage) return falhou(storage.error());
  auto identidade = identidadeTls(o.at("dados"));
  if (!identidade) return falhou(identidade.error());
  linha(linhaDoCertificado(*identidade));

  Servico servico(std::move(*config), **storage);
  auto servidor = ServidorTls::abrir(endereco->first, endereco->second, *identidade, servico);
  if (!servidor) return falhou(servidor.error());
  // The host is printed as written, brackets included; the port is the one the server reports
  // rather than the text given.
  std::string hostPart = o.at("endereco").substr(0, o.at("endereco").rfind(':'));
  linha("servindo em " + hostPart + ":" + std::to_string((*servidor)->porta()));

  // Blocks until an interrupt closes the signal.
  parar.esperar();
  logf("encerrando");
  return 0;
}

int certificado(const Opcoes& o) {
  auto identidade = identidadeTls(o.at("dados"));
  if (!identidade) return falhou(identidade.error());
  linha(linhaDoCertificado(*identidade));
  return 0;
}

int publicar(const Opcoes& o) {
  // The hash is lowercased first, so uppercase hex passes the check below.
  Publicacao p{o.at("versao"), o.at("url"), toLowerAscii(o.at("sha256")), 0,
               o.contains("notas") ? o.at("notas") : ""};
  const std::string& size = o.at("tamanho");
  auto [end, ec] = std::from_chars(size.data(), size.data() + size.size(), p.tamanho);
  if (!versaoValida(p.versao)) return falhou({"--versao deve ser como 1.2.0"});
  if (!comeca(p.url, "https://")) return falhou({"--url deve começar com https://"});
  if (p.sha256.size() != 64 || p.sha256.find_first_not_of("0123456789abcdef") != std::string::npos)
    return falhou({"--sha256 deve ter 64 dígitos hexadecimais"});
  // Zero or a negative size is refused, as is any trailing text.
  if (ec != std::errc() || end != size.data() + size.size() || p.tamanho <= 0)
    return falhou({"--tamanho deve ser o tamanho do arquivo em bytes"});
  // The desktop reads no more than this of the answer; a longer one would never be seen.
  if (encodeJson(respostaDaVersao(p)).size() > limiteDaLeitura)
    return falhou({"--notas longas demais"});
  auto storage = SqliteStorage::abrir(o.at("dados"));
  if (!storage) return falhou(storage.error());
  if (auto done = (*storage)->publicar(p); !done) return falhou(done.error());
  linha("versão " + p.versao + " publicada");
  return 0;
}

int avisar(const Opcoes& o) {
  auto get = [&o](const char* name) { return o.contains(name) ? o.at(name) : std::string(); };
  // Without --id a random 8-byte value gives 16 hex digits; without --data the current time is
  // used.
  std::string id = o.contains("id") ? o.at("id") : toHex(randomBytes(8));
  std::string data = o.contains("data") ? o.at("data") : rfc3339(std::chrono::system_clock::now());
  std::string link = get("link"), nivel = get("nivel");
  if (id.empty()) return falhou({"--id não pode ser vazio"});
  // A bare date such as "2025-01-31" is 10 characters and is checked with midnight UTC appended,
  // but it is stored as given.
  bool dateOnly = data.size() == 10 && parseRfc3339(data + "T00:00:00Z");
  if (!dateOnly && !parseRfc3339(data))
    return falhou({"--data deve ser uma data (2025-01-31) ou data e hora RFC 3339"});
  // The interface offers the link to be opened: only a web address.
  if (!link.empty() && !comeca(link, "https://"))
    return falhou({"--link deve começar com https://"});
  if (!nivel.empty() && nivel != "aviso" && nivel != "novo" && nivel != "info")
    return falhou({"--nivel deve ser aviso, novo ou info"});

  Json aviso{{"id", id}, {"titulo", o.at("titulo")}, {"texto", o.at("texto")}, {"data", data}};
  if (!link.empty()) aviso["link"] = link;
  if (!nivel.empty()) aviso["nivel"] = nivel;
  std::string text = encodeJson(aviso);
  // The encoded notice must fit in half of the read limit.
  if (text.size() > limiteDaLeitura / 2) return falhou({"aviso longo demais"});
  auto storage = SqliteStorage::abrir(o.at("dados"));
  if (!storage) return falhou(storage.error());
  if (auto done = (*storage)->avisar(id, text); !done) return falhou(done.error());
  linha("aviso " + id + " publicado");
  return 0;
}

// The two sets feed lerOpcoes, so run receives only maps where every required name is present and
// o.at on them cannot throw.
struct Comando {
  std::set<std::string> required, optional;
  int (*run)(const Opcoes&);
};

} // namespace

int executar(const std::vector<std::string>& args) {
  static const std::map<std::string, Comando> commands{
      {"servir", {{"dados", "endereco", "config"}, {}, servir}},
      {"certificado", {{"dados"}, {}, certificado}},
      {"publicar", {{"dados", "versao", "url", "sha256", "tamanho"}, {"notas"}, publicar}},
      {"avisar", {{"dados", "titulo", "texto"}, {"id", "data", "link", "nivel"}, avisar}},
  };
  // No arguments or an unknown command print the usage and exit with 2.
  auto command = args.empty() ? commands.end() : commands.find(args[0]);
  if (command == commands.end()) {
    std::fputs(uso, stderr);
    return 2;
  }
  auto options = lerOpcoes(args, command->second.required, command->second.optional);
  if (!options) {
    std::fprintf(stderr, "rivanto-registro: %s\n%s", options.error().mensagem.c_str(), uso);
    return 2;
  }
  return command->second.run(*options);
}

} // namespace rivanto::registro
