// Behavioural source B: a voltage (V=) or a current (I=, from n+ through the source to n-) given
// by an expression of node voltages V(a), V(a,b), branch currents I(Vname), `time` and the
// netlist's parameters. Newton and .ac take its partial derivatives by central differences at
// each linearization.
#include <algorithm>
#include <cmath>
#include <functional>
#include <map>

#include "devices/factories.h"
#include "netlist/expression.h"
#include "netlist/netlist.h"
#include "util/text_codec.h"

namespace ryxhost {

namespace {

class BehaviouralSource : public Device {
public:
    BehaviouralSource(const std::string& name, int a, int b, bool voltage, Expr expr, std::map<std::string, int> nodes,
                      std::vector<std::string> currents, std::map<std::string, double> parameters)
        : Device(name), a_(a), b_(b), voltage_(voltage), expr_(std::move(expr)), nodes_(std::move(nodes)),
          current_names_(std::move(currents)), parameters_(std::move(parameters)) {}

    void setup(Setup& s) override {
        for (const std::string& n : current_names_) branches_[n] = s.branch_of(n);
        for (const auto& [word, k] : nodes_)
            if (k >= 0) add_unknown(k);
        for (const auto& [word, k] : branches_) add_unknown(k);
        if (voltage_) {
            br_ = s.new_branch(name() + "#branch");
            stamp_ = BranchStamp::of(s, a_, b_, br_);
            for (int u : unknowns_) rows_.push_back({s.entry(br_, u), -1});
        } else {
            for (int u : unknowns_) rows_.push_back({s.entry(a_, u), s.entry(b_, u)});
        }
    }
    bool nonlinear() const override { return true; }

    void load(const LoadContext& c) override {
        linearize(c.x, c.time);
        double constant = f0_;
        for (size_t k = 0; k < unknowns_.size(); ++k) constant -= g_[k] * c.x[static_cast<size_t>(unknowns_[k])];
        stamp(c.matrix);
        if (voltage_) {
            c.inject(br_, constant);
        } else {
            c.inject(a_, -constant);
            c.inject(b_, constant);
        }
        x0_ = c.x;
    }
    bool converged(const CheckContext& c) override {
        const double actual = value(c.x, time_);
        double predicted = f0_;
        for (size_t k = 0; k < unknowns_.size(); ++k) {
            const size_t u = static_cast<size_t>(unknowns_[k]);
            predicted += g_[k] * (c.x[u] - x0_[u]);
        }
        const double tolerance = voltage_ ? c.options.vntol : c.options.abstol;
        return std::fabs(actual - predicted) <= c.options.reltol * std::max(std::fabs(actual), std::fabs(predicted)) + tolerance;
    }
    void prepare_ac(const std::vector<double>& op) override { linearize(op, 0); }
    void load_ac(const AcContext& c) override { stamp(c.matrix); }
    double current(const std::vector<double>& x) const override { return voltage_ ? x[static_cast<size_t>(br_)] : value(x, 0); }
    int branch() const override { return br_; }

private:
    struct Rows {
        int first, second;  // a voltage: the branch row's entry; a current: those of n+ and n-
    };
    void add_unknown(int k) {
        if (std::find(unknowns_.begin(), unknowns_.end(), k) == unknowns_.end()) unknowns_.push_back(k);
    }
    template <class System>
    void stamp(System& m) const {
        if (voltage_) stamp_.incidence(m);
        for (size_t k = 0; k < rows_.size(); ++k) {
            if (voltage_) {
                m.add(rows_[k].first, -g_[k]);
            } else {
                m.add(rows_[k].first, g_[k]);
                m.add(rows_[k].second, -g_[k]);
            }
        }
    }
    // The value and its slopes at x.
    void linearize(const std::vector<double>& x, double time) {
        time_ = time;
        f0_ = value(x, time);
        g_.assign(unknowns_.size(), 0.0);
        std::vector<double> probe = x;
        for (size_t k = 0; k < unknowns_.size(); ++k) {
            const size_t u = static_cast<size_t>(unknowns_[k]);
            const double h = 1e-6 * (1 + std::fabs(x[u]));
            probe[u] = x[u] + h;
            const double up = value(probe, time);
            probe[u] = x[u] - h;
            const double down = value(probe, time);
            probe[u] = x[u];
            g_[k] = (up - down) / (2 * h);
        }
    }
    double value(const std::vector<double>& x, double time) const {
        ExprScope scope;
        scope.name = [&](const std::string& n, std::string&) -> std::optional<double> {
            if (n == "time") return time;
            const auto p = parameters_.find(n);
            return p == parameters_.end() ? std::nullopt : std::optional<double>(p->second);
        };
        scope.probe = [&](char kind, const std::vector<std::string>& words, std::string&) -> std::optional<double> {
            if (kind == 'i') return -node_value(x, branches_.at(words[0]));  // into the element's first node
            double v = node_value(x, nodes_.at(words[0]));
            if (words.size() > 1) v -= node_value(x, nodes_.at(words[1]));
            return v;
        };
        const ExprValue v = evaluate(*expr_, scope);
        return v.error.empty() ? v.value : 0;
    }

    int a_, b_;
    bool voltage_;
    Expr expr_;
    std::map<std::string, int> nodes_;  // by the word an expression names it with
    std::vector<std::string> current_names_;
    std::map<std::string, int> branches_;
    std::map<std::string, double> parameters_;
    std::vector<int> unknowns_;
    std::vector<Rows> rows_;
    std::vector<double> g_, x0_;
    double f0_ = 0, time_ = 0;
    int br_ = -1;
    BranchStamp stamp_;
};

}  // namespace

std::unique_ptr<Device> make_behavioural_source(const std::string& name, int a, int b, bool voltage, const std::string& expression,
                                                const std::function<int(const std::string&)>& node,
                                                const std::map<std::string, double>& parameters) {
    const ParsedExpression p = parse_expression(expression);
    if (!p.root) throw WiringError(name + ": " + p.error);
    std::map<std::string, int> nodes;
    std::vector<std::string> currents;
    for (const ExprProbe& probe : probes_in(*p.root)) {
        if (probe.kind == 'i') currents.push_back(probe.words[0]);
        else
            for (const std::string& w : probe.words) nodes[w] = is_ground(w) ? -1 : node(lower(w));
    }
    return std::make_unique<BehaviouralSource>(name, a, b, voltage, p.root, nodes, currents, parameters);
}

}  // namespace ryxhost
