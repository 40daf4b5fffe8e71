// The local truncation error of a step, estimated for every charge and flux from divided
// differences of its charge over the trial point and the accepted points before it: the
// method's error constant times h^(p+1) times the (p+1)-th derivative, for order p. Each slot's
// error, as a rate (divided by h), is held to trtol (reltol |rate| + abstol + floor / h), |rate|
// the larger of its rates at the two ends: a part of the rate, a floor of the rate, and a floor
// of the charge that a step may get wrong, the larger of chgtol and the charge of the variable's
// own tolerance (C vntol, L abstol), below which Newton's tolerance leaves noise in a charge.
#pragma once

#include "solver/integrator.h"
#include "solver/options.h"

namespace ryxhost {

// The step that every slot's error allows for a step of the order prepared: the step taken
// times the slot's room, to the power 1/p, at the slot with the least room. Infinite where too
// few points are held for the estimate, or no charge moves.
double truncation_step(const Integrator& integrator, const SolverOptions& options);

}  // namespace ryxhost
