/*
 * Builds the errors: the constructor moves its by-value strings into the fields, and the helpers
 * pair a fixed number and text with an empty source.
 */
#include "mci/raised_error.h"

#include <utility>

namespace mci {

RaisedError::RaisedError(std::int32_t number, std::string source, std::string description)
    : number_(number), source_(std::move(source)), description_(std::move(description)) {}

RaisedError invalid_argument() {
  return RaisedError(invalid_argument_error, "", "Invalid procedure call or argument");
}

RaisedError overflow() { return RaisedError(overflow_error, "", "Overflow"); }

RaisedError type_mismatch() { return RaisedError(type_mismatch_error, "", "Type mismatch"); }

}  // namespace mci
