/*
 * Applies and reverts the catalogue's tweaks through a Sistema and keeps each applied boost's undo
 * record, saved as JSON under "ativos". ligar records previous values, saves the record and only
 * then writes targets; desligar replays a record in reverse and drops it. ligado checks the live
 * system rather than trusting records, except for in-app boosts. The public methods take mu_ and
 * call the private ones, which assume it is held. Situacao joins the live states with per-level
 * counts for the boost page.
 */
#include "pc/boost_motor.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "base/environment.h"
#include "base/filestore.h"
#include "base/log.h"
#include "base/text.h"

namespace rivanto {
namespace {

// A stored previous number, whatever JSON number form it came back in: its low 32 bits.
std::uint32_t numero(const Json& v) {
  // Wider numbers keep their low 32 bits; for example 4294967296 gives 0.
  if (v.is_number_unsigned()) return static_cast<std::uint32_t>(v.get<std::uint64_t>());
  if (v.is_number_integer()) return static_cast<std::uint32_t>(v.get<std::int64_t>());
  if (v.is_number_float()) {
    double d = v.get<double>();
    if (!std::isfinite(d)) return 0;
    // Floats are truncated toward zero through a 64-bit integer first, so 6.9 gives 6; NaN or
    // infinity give 0.
    return static_cast<std::uint32_t>(static_cast<std::int64_t>(d));
  }
  return 0;
}

std::string chave(const std::string& raiz, const std::string& caminho, const std::string& nome) {
  // For example, "HKCU", "Control Panel\\Mouse", "MouseSpeed" gives HKCU\Control
  // Panel\Mouse\MouseSpeed, one key per value, so a value is recorded once.
  return raiz + "\\" + caminho + "\\" + nome;
}

const char* const interfacesDeRede =
    "SYSTEM\\CurrentControlSet\\Services\\Tcpip\\Parameters\\Interfaces";

// One row of the level summary; Total and Ligados count boosts of level N and below.
struct NivelInfo {
  int N;
  const char* Nome;
  const char* Para;
  int Total = 0;
  int Ligados = 0;
};

} // namespace

Json toJson(const Antes& a) {
  Json j = Json::object();
  j["raiz"] = a.Raiz;
  j["caminho"] = a.Caminho;
  j["nome"] = a.Nome;
  j["existia"] = a.Existia;
  // An Anterior holding neither a number nor a text writes no "valor", so it reads back as
  // nothing.
  if (auto* n = std::get_if<std::uint32_t>(&a.Anterior)) j["valor"] = *n;
  if (auto* t = std::get_if<std::string>(&a.Anterior)) j["valor"] = *t;
  if (a.EhTexto) j["ehTexto"] = true;
  return j;
}

bool readJson(const Json& j, Antes& a) {
  if (!j.is_object()) return false;
  readMember(j, "raiz", a.Raiz);
  readMember(j, "caminho", a.Caminho);
  readMember(j, "nome", a.Nome);
  readMember(j, "existia", a.Existia);
  readMember(j, "ehTexto", a.EhTexto);
  // Members missing from the JSON keep what `a` already holds; a "valor" that is neither string
  // nor number leaves Anterior unchanged.
  if (auto it = j.find("valor"); it != j.end()) {
    if (it->is_string())
      a.Anterior = it->get<std::string>();
    else if (it->is_number())
      a.Anterior = numero(*it);
  }
  return true;
}

Json toJson(const Aplicado& r) {
  Json j = Json::object();
  // Empty members are left out, so an in-app boost's record is saved as an empty object.
  if (!r.AntesDe.empty()) j["antes"] = listToJson(r.AntesDe);
  if (!r.Plano.empty()) j["plano"] = r.Plano;
  if (!r.Usado.empty()) j["usado"] = r.Usado;
  return j;
}

bool readJson(const Json& j, Aplicado& r) {
  if (!j.is_object()) return false;
  readMember(j, "antes", r.AntesDe);
  readMember(j, "plano", r.Plano);
  readMember(j, "usado", r.Usado);
  return true;
}

bool iguais(const Valor& a, const Valor& b) {
  // Different alternatives never match, so the text "1" differs from the number 1; an empty Valor
  // matches nothing, not even another empty one, so an unreadable value counts as not set.
  if (a.index() != b.index() || std::holds_alternative<std::monostate>(a)) return false;
  return a == b;
}

BoostMotor::BoostMotor(std::unique_ptr<Sistema> sis, const std::string& pasta)
    : sis_(std::move(sis)), arq_(joinPath(pasta, "boost.json")) {
  std::optional<std::string> texto = readFile(arq_);
  if (!texto) return;
  // Only the "ativos" object of the file is used.
  readMember(decodeLenient(*texto), "ativos", ativos_);
}

void BoostMotor::gravar() {
  Json doc = Json::object();
  doc["ativos"] = Json::object();
  for (const auto& [id, registro] : ativos_)
    doc["ativos"][id] = toJson(registro);
  // A failed save keeps the records in memory; the next change tries again.
  if (auto salvo = writeFileAtomic(arq_, encodeJson(doc, 2)); !salvo)
    logf("boost.json: %s", salvo.error().mensagem.c_str());
}

std::vector<ValorReg> BoostMotor::valores(const Boost& b) {
  // For per-network boosts every value is repeated under each interface subkey: 2 values and 3
  // interfaces give 6 entries. A failed listing or no interfaces gives an empty list, which ligado
  // treats as off and ligar as an error.
  if (!b.PorRede) return b.Regs;
  std::vector<ValorReg> lista;
  auto nomes = sis_->subchaves("HKLM", interfacesDeRede);
  if (!nomes) return lista;
  for (const std::string& nome : *nomes)
    for (ValorReg v : b.Regs) {
      v.Caminho = std::string(interfacesDeRede) + "\\" + nome;
      lista.push_back(std::move(v));
    }
  return lista;
}

bool BoostMotor::ligado(const Boost& b) {
  auto rec = ativos_.find(b.ID);
  // An in-app boost is on exactly when it has a record.
  if (b.NoApp) return rec != ativos_.end();
  if (b.Energia) {
    if (rec == ativos_.end()) return false;
    auto ativo = sis_->planoAtivo();
    // The power boost is on only while the active scheme, compared ignoring ASCII case, is still
    // the one it made active; if another scheme was chosen it reads as off though the record
    // stays.
    return ativo && equalsIgnoreCaseAscii(*ativo, rec->second.Usado);
  }
  std::vector<ValorReg> lista = valores(b);
  if (lista.empty()) return false;
  for (const ValorReg& v : lista) {
    auto lido = sis_->lerReg(v.Raiz, v.Caminho, v.Nome);
    // Every value must exist with the target's kind and value; one mismatch or failed read means
    // off.
    if (!lido || !lido->existe || !iguais(lido->valor, v.alvo())) return false;
  }
  return true;
}

Result<> BoostMotor::ligar(const Boost& b) {
  if (ligado(b)) return {};
  auto existente = ativos_.find(b.ID);
  std::optional<Aplicado> anterior;
  // A record can exist while the boost reads as off, for example after a value was changed outside
  // the program. It is reused so the first saved previous values and plan survive, and kept in
  // `anterior` for the rollback below.
  if (existente != ativos_.end()) anterior = existente->second;
  Aplicado rec = anterior.value_or(Aplicado{});

  std::vector<ValorReg> lista;
  if (b.Energia) {
    auto ativo = sis_->planoAtivo();
    if (!ativo) return std::unexpected(ativo.error());
    auto alvo = sis_->planoDesempenho();
    if (!alvo) return std::unexpected(alvo.error());
    // The plan is recorded only on the first switch, so applying again later still restores the
    // scheme from before the very first one.
    if (rec.Plano.empty()) rec.Plano = *ativo;
    rec.Usado = *alvo;
  } else if (!b.NoApp) {
    lista = valores(b);
    if (lista.empty()) return falha("nada para ajustar neste PC");
    // Every previous value is read before the first write, so a read failure changes nothing.
    std::set<std::string> conhecidas;
    for (const Antes& a : rec.AntesDe)
      conhecidas.insert(chave(a.Raiz, a.Caminho, a.Nome));
    for (const ValorReg& v : lista) {
      // Values already in the record, or repeated in the list, are not read again, so the earliest
      // previous state is the one kept.
      if (!conhecidas.insert(chave(v.Raiz, v.Caminho, v.Nome)).second) continue;
      auto lido = sis_->lerReg(v.Raiz, v.Caminho, v.Nome);
      if (!lido) return std::unexpected(lido.error());
      rec.AntesDe.push_back({v.Raiz, v.Caminho, v.Nome, lido->existe, lido->valor, v.EhTexto});
    }
  }

  // The record is on disk before anything changes: whatever the program changes is covered,
  // even if it dies halfway through.
  ativos_[b.ID] = rec;
  gravar();
  if (b.Energia) {
    if (auto usado = sis_->usarPlano(rec.Usado); !usado) {
      // A failed switch puts the record back as it was, or removes a new one, and saves again, so
      // no record claims a switch that never happened.
      if (anterior)
        ativos_[b.ID] = *anterior;
      else
        ativos_.erase(b.ID);
      gravar();
      return usado;
    }
  }
  // A failed write returns with the record kept, so desligar can still restore both the values
  // already written and those not reached.
  for (const ValorReg& v : lista)
    if (auto gravado = sis_->gravarReg(v.Raiz, v.Caminho, v.Nome, v.alvo()); !gravado)
      return falha(b.Nome + ": " + gravado.error().mensagem);
  logf("boost ligado: %s", b.ID.c_str());
  return {};
}

Result<> BoostMotor::desligar(const Boost& b) {
  auto it = ativos_.find(b.ID);
  if (it == ativos_.end()) return {};
  const Aplicado& rec = it->second;
  if (b.Energia) {
    if (!rec.Plano.empty())
      if (auto usado = sis_->usarPlano(rec.Plano); !usado) return usado;
  } else if (!b.NoApp) {
    // Records are replayed last first. A value that did not exist is deleted; otherwise its
    // previous text or number is written back, with "" or 0 when the stored value was of another
    // kind.
    for (auto a = rec.AntesDe.rbegin(); a != rec.AntesDe.rend(); ++a) {
      Result<> feito;
      if (!a->Existia) {
        feito = sis_->apagarReg(a->Raiz, a->Caminho, a->Nome);
      } else if (a->EhTexto) {
        auto* texto = std::get_if<std::string>(&a->Anterior);
        feito = sis_->gravarReg(a->Raiz, a->Caminho, a->Nome, Valor(texto ? *texto : ""));
      } else {
        auto* num = std::get_if<std::uint32_t>(&a->Anterior);
        feito = sis_->gravarReg(a->Raiz, a->Caminho, a->Nome, Valor(num ? *num : 0u));
      }
      // Returning here keeps the record, so a later undo retries every value.
      if (!feito) return falha(b.Nome + ": " + feito.error().mensagem);
    }
  }
  ativos_.erase(it);
  gravar();
  logf("boost desligado: %s", b.ID.c_str());
  return {};
}

bool BoostMotor::precisaReiniciar() const {
  // Goes by records, not by the live state: any recorded boost marked Reiniciar asks for a
  // restart.
  return std::any_of(boosts().begin(), boosts().end(),
                     [this](const Boost& b) { return b.Reiniciar && ativos_.contains(b.ID); });
}

Result<> BoostMotor::Ligar(const std::string& id, bool ligar) {
  // The lookup needs no lock, since the catalogue never changes after it is built.
  const Boost* b = findBoost(id);
  if (!b) return falha("ajuste desconhecido");
  std::lock_guard lock(mu_);
  return ligar ? this->ligar(*b) : desligar(*b);
}

std::vector<std::string> BoostMotor::Nivel(int n) {
  std::vector<std::string> erros;
  std::lock_guard lock(mu_);
  for (const Boost& b : boosts())
    if (b.Nivel <= n)
      if (auto feito = ligar(b); !feito) erros.push_back(feito.error().mensagem);
  return erros;
}

std::vector<std::string> BoostMotor::Desfazer() {
  std::vector<std::string> erros;
  std::lock_guard lock(mu_);
  for (const Boost& b : boosts())
    if (auto feito = desligar(b); !feito) erros.push_back(feito.error().mensagem);
  return erros;
}

bool BoostMotor::Ativo(const std::string& id) {
  const Boost* b = findBoost(id);
  if (!b) return false;
  std::lock_guard lock(mu_);
  return ligado(*b);
}

Json BoostMotor::Situacao(const SysInfo& info) {
  std::lock_guard lock(mu_);
  NivelInfo niveis[] = {{1, "Leve", "p/ PCs até 8 GB ou sem placa de vídeo dedicada"},
                        {2, "Balanceado", "p/ PCs com placa de vídeo dedicada ou 16 GB"},
                        {3, "Máximo", "p/ PCs fortes, com placa de vídeo boa e 32 GB"}};
  std::vector<std::pair<int, Json>> itens;
  int ligados = 0;
  for (const Boost& b : boosts()) {
    bool on = ligado(b);
    Json item = Json::object();
    item["id"] = b.ID;
    item["nome"] = b.Nome;
    item["desc"] = b.Desc;
    item["grupo"] = b.Grupo;
    item["nivel"] = b.Nivel;
    item["reiniciar"] = b.Reiniciar;
    item["ligado"] = on;
    itens.emplace_back(b.Nivel, std::move(item));
    // A level-1 boost counts in all three rows and a level-3 one only in the last; with the
    // shipped catalogue the totals are 6, 14 and 19.
    for (NivelInfo& nivel : niveis)
      if (nivel.N >= b.Nivel) {
        ++nivel.Total;
        if (on) ++nivel.Ligados;
      }
    if (on) ++ligados;
  }
  // The stable sort groups items by level while keeping catalogue order inside each level.
  std::stable_sort(itens.begin(), itens.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  Json doc = Json::object();
  doc["itens"] = Json::array();
  for (auto& [nivel, item] : itens)
    doc["itens"].push_back(std::move(item));
  doc["niveis"] = Json::array();
  for (const NivelInfo& nivel : niveis)
    doc["niveis"].push_back(Json{{"n", nivel.N},
                                 {"nome", nivel.Nome},
                                 {"total", nivel.Total},
                                 {"ligados", nivel.Ligados},
                                 {"para", nivel.Para}});
  std::size_t total = boosts().size();
  // Integer division truncates: 7 of 19 boosts on gives 700 / 19 = 36.
  doc["pct"] = total == 0 ? 0 : static_cast<int>(ligados * 100 / static_cast<int>(total));
  doc["ligados"] = ligados;
  doc["recomendado"] = nivelRecomendado(info);
  doc["reiniciar"] = precisaReiniciar();
  return doc;
}

} // namespace rivanto
