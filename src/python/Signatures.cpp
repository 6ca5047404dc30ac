/*
 * Replaces bound functions by Python wrappers whose signature comes from their docstring. The
 * embedded code cuts the parameter list out of the call line, compiles an empty function with it
 * and copies that function's signature to the wrapper, which passes its arguments straight on. For
 * a method, "(a=1)" becomes "(self, a=1)" and "()" becomes "(self)". A callable without a matching
 * call line is left as it is.
 */
#include "python/Signatures.h"

#include <pybind11/eval.h>

namespace py = pybind11;

namespace eqnet::python {

namespace {

// Run once in the module's namespace at import. The parameter list of the
// docstring's first line is Python syntax with literal defaults, so a
// function defined with it carries the signature.
constexpr const char* signatureCode = R"py(
def _give_signatures(namespace):
    import functools
    import inspect

    def signature_in(line, name, method):
        if not line.startswith(name + "("):
            return None
        parameters = line[len(name):].split(" -> ")[0]
        if method:
            parameters = "(self" + (", " if parameters != "()" else "") + parameters[1:]
        scope = {}
        exec("def call" + parameters + ": pass", scope)
        return inspect.signature(scope["call"])

    def wrapped(bound, name, line, method):
        # Python functions have their signature already.
        if isinstance(bound, (staticmethod, classmethod)) or inspect.isfunction(bound):
            return None
        signature = signature_in(line, name, method)
        if signature is None:
            return None

        @functools.wraps(bound)
        def call(*arguments, **keywords):
            return bound(*arguments, **keywords)
        call.__signature__ = signature
        return call

    def first_line(text):
        return (text or "").split("\n", 1)[0]

    for name, value in list(namespace.items()):
        if isinstance(value, type):
            for member, bound in list(vars(value).items()):
                if callable(bound) and not member.startswith("_"):
                    call = wrapped(bound, member, first_line(bound.__doc__), True)
                    if call is not None:
                        setattr(value, member, call)
            lines = [line for line in (value.__doc__ or "").split("\n") if line.startswith(name + "(")]
            if lines and "__init__" in vars(value):
                init = wrapped(vars(value)["__init__"], name, lines[0], True)
                if init is not None:
                    init.__name__ = "__init__"
                    value.__init__ = init
        elif callable(value) and not name.startswith("_"):
            call = wrapped(value, name, first_line(value.__doc__), False)
            if call is not None:
                namespace[name] = call


_give_signatures(globals())
del _give_signatures
)py";

} // namespace

// Must run after the functions and classes are bound, as it only walks the names present at that
// moment. Names starting with an underscore are skipped, except a class's __init__. Functions
// written in Python, such as from_dict, keep their own signature.
void giveSignatures(py::module_& module)
{
    py::exec(signatureCode, module.attr("__dict__"));
}

} // namespace eqnet::python
