// The sign-in the program holds: a token and its e-mail, in memory for the whole process and in
// "conta.json" in the data folder only while the user asked to be remembered.
#pragma once

#include <string>

#include "base/json.h"

namespace rivanto {

struct ContaLocal {
  std::string token;
  std::string email;
};

std::string arquivoConta();
// The held sign-in. The first use in a process reads "conta.json" (missing or unreadable: signed
// out); later uses answer from memory.
ContaLocal lerConta();
// Holds the sign-in; stores it only when there is a token and `lembrar`, otherwise removes the
// stored one. A failed write keeps the previous file and reports nothing.
void gravarConta(const std::string& token, const std::string& email, bool lembrar);
// Drops what is held, so the next lerConta reads "conta.json" as a new process would.
void esquecerContaLida();
// The sign-in is stored in "conta.json".
bool lembrando();

// A sign-in as files hold it ({"token", "email"}, each left out when empty), the token sealed as
// a stored secret; and back (a token that cannot be unsealed reads as signed out).
Json contaParaArquivo(const ContaLocal& conta);
ContaLocal contaDoArquivo(const Json& json);

} // namespace rivanto
