/*
 * Stores an error's message and the std::string copy that what() returns.
 */
#include "base/errors.h"

namespace orv {

Error::Error(QString message) : message_(std::move(message)), what_(message_.toStdString()) {}

} // namespace orv
