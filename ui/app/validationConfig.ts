// Runs the data-validation library without compiled parsers. Building one
// probes `new Function`, which the page's security policy forbids and reports
// as a violation on every start. The probe runs when the first object schema
// is defined, so this module is the entry's first import: it only configures
// the library and has no other effect.
import { z } from "zod";

z.config({ jitless: true });
