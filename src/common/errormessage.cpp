/*
 * Picks the text shown for an exception by its dynamic type, wrapping what() only when neither
 * cast below succeeds.
 */
#include "common/errormessage.h"

#include <new>
#include <stdexcept>

std::string errorMessage(const std::exception &error)
{
    if (dynamic_cast<const std::runtime_error *>(&error))
        return error.what();
    if (dynamic_cast<const std::bad_alloc *>(&error))
        return "not enough memory";
    return std::string("an internal error of Morvelin (") + error.what() + "); please report it";
}
