/*
 * Turns library exceptions into Python ones, through a translator registered with pybind11, and
 * raises MemoryError with a given text.
 */
#include <pybind11/pybind11.h>

#include "python/Errors.h"

#include <exception>

#include "base/RunError.h"

namespace eqnet::python {

void registerErrorTranslation()
{
    pybind11::register_exception_translator([](std::exception_ptr error) {
        // FileError must be caught before RunError, its base, or it would end as ValueError. Other
        // exceptions leave the lambda, and pybind11 tries its next translator.
        try {
            if (error) {
                std::rethrow_exception(error);
            }
        } catch (const FileError& fileError) {
            PyErr_SetString(PyExc_OSError, fileError.what());
        } catch (const RunError& runError) {
            PyErr_SetString(PyExc_ValueError, runError.what());
        }
    });
}

void raiseMemoryError(const std::string& message)
{
    // error_already_set takes over the pending Python error, so the error must be set first.
    PyErr_SetString(PyExc_MemoryError, message.c_str());
    throw pybind11::error_already_set();
}

} // namespace eqnet::python
