// The things the demo host does; each returns the program's exit code.
#pragma once
#include <string>
#include <vector>

#include "library/rating_text.h"
#include "library/session.h"

namespace ryxhost {

enum ExitCode { kOk = 0, kBadCircuit = 1, kUsage = 2, kLibraryFault = 3, kAnalysisFailed = 4 };

// The catalogue (GetCompo) and the printable listing (PrintCompo).
int list_command(Session& session);
// A table of every model of the database with its key figures and units.
int models_command(Session& session);
// One placed component: its parameter zone, information text and bitmap size.
int info_command(Session& session, const std::string& model);

// One placed op-amp's group of solver records as a SPICE subcircuit, its output source as a
// behavioural source of the op-amp's equation; `nulls_wired`: both offset-null pins wired.
int group_command(Session& session, const std::string& model, bool nulls_wired);

struct SimRequest {
    std::string circuit;
    std::string out_dir;
    double step = 0;        // 0: the netlist's
    size_t csv_points = 0;  // most rows of each CSV, peaks kept; 0: every point
    std::vector<std::string> probes;  // what a stepped run's plots show (set by the run)
    RatingDisplay ratings = RatingDisplay::kSummary;
};
// Runs the netlist's analyses in netlist order: each writes its CSV (and, but for .op, a gnuplot
// script) into the output folder and prints its summary on the terminal.
int sim_command(Session& session, const SimRequest& request);

// Shows every text the library sent through the host window since the last time.
void show_channel_texts(Session& session);

}  // namespace ryxhost
