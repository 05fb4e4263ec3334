// Every canvas feature, loaded once: each feature folder registers its board
// page extension when its index loads; the action registry gets the feature
// functions it calls through `provideActionServices`.
import "./actions";
import "./shortcuts";
