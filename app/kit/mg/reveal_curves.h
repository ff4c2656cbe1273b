#pragma once

namespace vellora::kit {

// The curves of the kit's unrolling reveals (menus, drop-downs, popovers), for an animation
// value t from 0 to 1. Pure functions.

// The cubic (0, 0, 0.58, 1).
double easeOutCurve(double x);
// The cubic (0.05, 0.7, 0.1, 1): the visible height factor of an unrolling panel.
double unrollCurve(double x);

// Menus: the panel's fill, shadow and border alpha factor, min(3t, 1).
double menuPanelAlpha(double t);
// Menus: the opacity of entry `index` of `count`: ease-out over the interval from
// index × step to index × step + 0.4 of t, with step 0.6 / (count − 1) (0 below two entries).
double menuEntryOpacity(int index, int count, double t);

// Popovers: ease-out of min(t / 0.6, 1).
double popoverOpacity(double t);

}  // namespace vellora::kit
