#pragma once
// The Tcl object type "vector": three 32-bit floats, written as "%g %g %g". Any list of exactly three numbers
// converts to it, so a vector can be given as text wherever one is expected. Also the "vector" calculator.
#include <tcl.h>

#include <array>

namespace core {

// Registers the type with Tcl (once per process).
void RegisterVectorObjType();

Tcl_Obj* NewVectorObj(float x, float y, float z);

// Reads a vector object, or converts a list of three numbers into one. False (no message) otherwise.
bool GetVectorFromObj(Tcl_Interp* interp, Tcl_Obj* obj, std::array<float, 3>& out);

// The "vector" command: vector operation arg ?arg ...?
int VectorCommand(ClientData data, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]);

} // namespace core
