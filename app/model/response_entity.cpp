/*
 * Ties the keys of a file-service reply to the members of ResponseEntity through one table and
 * judges from the decoded status whether the request succeeded.
 */
#include "model/response_entity.h"

#include "model/record_fields.h"

using record_fields::field;
using record_fields::Rule;

// The keys in the order of the JSON form.
constexpr auto kFields = std::tuple{field("status", &ResponseEntity::status, Rule::textForm),
                                    field("msg", &ResponseEntity::msg, Rule::textForm),
                                    field("data", &ResponseEntity::data, Rule::anyValue),
                                    field("albums", &ResponseEntity::albums, Rule::anyValue),
                                    field("folders", &ResponseEntity::folders, Rule::anyValue),
                                    field("url_list", &ResponseEntity::urlList, Rule::anyValue)};

TELVANE_RECORD_JSON(ResponseEntity, "reply", kFields)

bool ResponseEntity::isSuccessful() const {
  // An empty optional never equals a text, so a reply whose status is missing or null counts as
  // not successful; "OK" in capitals does too.
  return status == QStringLiteral("ok");
}
