/*
 * Builds the eqnet module when Python imports it: sets the docstring and version attributes,
 * registers the error translation, then binds each part.
 */
#include <pybind11/pybind11.h>

#include "driver/Version.h"
#include "python/Docstrings.h"
#include "python/DrainageBinding.h"
#include "python/Errors.h"
#include "python/FlowBinding.h"
#include "python/NetworkBinding.h"
#include "python/Signatures.h"
#include "python/StatisticsBinding.h"

PYBIND11_MODULE(eqnet, module)
{
    // Every docstring starts with the call as a Python user writes it.
    pybind11::options options;
    // The setting lasts as long as options lives, here to the end of the function, so it covers
    // every binding below.
    options.disable_function_signatures();
    module.doc() = eqnet::python::docs::module;
    module.attr("__version__") = EQNET_MODULE_VERSION;
    module.attr("version_line") = eqnet::versionLine;
    eqnet::python::registerErrorTranslation();
    eqnet::python::bindStatistics(module);
    eqnet::python::bindNetwork(module);
    eqnet::python::bindFlow(module);
    eqnet::python::bindDrainage(module);
    // Runs last, when the classes and functions bound above are already in the module.
    eqnet::python::giveSignatures(module);
}
