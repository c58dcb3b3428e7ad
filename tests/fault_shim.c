/* Preloaded into perfect_rolls to make one of its solves misbehave.
 *
 *   FAULT_CALL  glp_simplex or glp_intopt
 *   FAULT_AT    which of the program's calls of it, counting from 1
 *   FAULT_EVERY in place of FAULT_AT: every call whose count is a multiple of it
 *   FAULT_MODE  fail:  return GLP_EFAIL without solving
 *               itlim: return GLP_EITLIM without solving
 *               skip:  return 0 without solving
 *               undef: solve, then report the solution status as GLP_UNDEF
 *               feas:  solve, then report the solution status as GLP_FEAS
 *               cut:   solve with an iteration limit of one, then return GLP_ETMLIM, as a solve
 *                      that the clock cut short does, its basis unfinished
 *               error: fail inside the library, as it does when it runs out of memory: the call
 *                      makes GLPK report an error of its own (glp_add_cols of -1 columns), after
 *                      which GLPK prints its message and aborts, unless the program's error hook
 *                      ends it first
 *
 * With FAULT_CALL glp_ios_heur_sol and FAULT_MODE check, every solution the program hands the
 * integer optimizer is checked against the problem the optimizer solves (glp_ios_get_prob), which
 * GLPK does not do: one outside a column's or a row's bounds ends the program with status 99 and
 * a line saying which.
 *
 * glp_intopt solves its subproblems by calling glp_simplex through the library's exported symbol,
 * so those calls come here too: they are passed through and not counted, so that FAULT_AT counts
 * the program's own calls only. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <glpk.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

typedef int simplex_fn(glp_prob*, const glp_smcp*);
typedef int intopt_fn(glp_prob*, const glp_iocp*);
typedef int status_fn(glp_prob*);

static int simplex_calls;
static int intopt_calls;
static int inside_intopt;
static glp_prob* forced_lp;  /* glp_get_status lies about this problem */
static glp_prob* forced_mip; /* glp_mip_status lies about this problem */
static int forced_status;

static void* next_symbol(const char* name)
{
    void* f = dlsym(RTLD_NEXT, name);
    if (f == NULL) {
        fprintf(stderr, "fault_shim: %s not found\n", name);
        abort();
    }
    return f;
}

#define NEXT(type, name) ((type*)next_symbol(name))

enum fault { NONE, FAIL, ITLIM, SKIP, UNDEF, FEAS, CUT, ERROR };

/* What to do to the program's count-th call of call. */
static enum fault fault_for(const char* call, int count)
{
    const char* target = getenv("FAULT_CALL");
    const char* at = getenv("FAULT_AT");
    const char* every = getenv("FAULT_EVERY");
    const char* mode = getenv("FAULT_MODE");
    if (target == NULL || mode == NULL || strcmp(target, call) != 0) {
        return NONE;
    }
    const int period = every != NULL ? atoi(every) : 0;
    if (!(at != NULL && atoi(at) == count) && !(period > 0 && count % period == 0)) {
        return NONE;
    }
    static const struct {
        const char* name;
        enum fault fault;
    } modes[] = {{"fail", FAIL}, {"itlim", ITLIM}, {"skip", SKIP},  {"undef", UNDEF},
                 {"feas", FEAS}, {"cut", CUT},     {"error", ERROR}};
    for (size_t m = 0; m < sizeof modes / sizeof modes[0]; ++m) {
        if (strcmp(mode, modes[m].name) == 0) {
            return modes[m].fault;
        }
    }
    fprintf(stderr, "fault_shim: unknown FAULT_MODE %s\n", mode);
    abort();
}

/* The return code of a call that the fault says not to solve, or -1 if it is to go ahead. */
static int without_solving(enum fault f)
{
    switch (f) {
    case FAIL: return GLP_EFAIL;
    case ITLIM: return GLP_EITLIM;
    case SKIP: return 0;
    default: return -1;
    }
}

/* After a real solve of P: makes the status queries lie about P if the fault says so. */
static void misreport(enum fault f, glp_prob* P, glp_prob** forced)
{
    if (f == UNDEF || f == FEAS) {
        *forced = P;
        forced_status = f == UNDEF ? GLP_UNDEF : GLP_FEAS;
    }
}

int glp_simplex(glp_prob* P, const glp_smcp* parm)
{
    if (inside_intopt) {
        return NEXT(simplex_fn, "glp_simplex")(P, parm);
    }
    const enum fault f = fault_for("glp_simplex", ++simplex_calls);
    const int early = without_solving(f);
    if (early >= 0) {
        return early;
    }
    if (f == ERROR) {
        glp_add_cols(P, -1); /* GLPK's error: it does not return */
    }
    if (f == CUT) {
        glp_smcp one = *parm;
        one.it_lim = 1;
        NEXT(simplex_fn, "glp_simplex")(P, &one);
        return GLP_ETMLIM;
    }
    const int result = NEXT(simplex_fn, "glp_simplex")(P, parm);
    misreport(f, P, &forced_lp);
    return result;
}

typedef int heur_sol_fn(glp_tree*, const double*);

/* Whether value v lies within bounds of type `type`, lb and ub, to a millionth. */
static int within(int type, double lb, double ub, double v)
{
    const double tol = 1e-6 * (1.0 + fabs(v));
    switch (type) {
    case GLP_LO: return v >= lb - tol;
    case GLP_UP: return v <= ub + tol;
    case GLP_DB:
    case GLP_FX: return v >= lb - tol && v <= ub + tol;
    default: return 1;
    }
}

int glp_ios_heur_sol(glp_tree* tree, const double x[])
{
    const char* target = getenv("FAULT_CALL");
    const char* mode = getenv("FAULT_MODE");
    if (target != NULL && mode != NULL && strcmp(target, "glp_ios_heur_sol") == 0 &&
        strcmp(mode, "check") == 0) {
        glp_prob* P = glp_ios_get_prob(tree);
        const int m = glp_get_num_rows(P);
        const int n = glp_get_num_cols(P);
        for (int j = 1; j <= n; ++j) {
            if (!within(glp_get_col_type(P, j), glp_get_col_lb(P, j), glp_get_col_ub(P, j), x[j])) {
                fprintf(stderr,
                        "fault_shim: glp_ios_heur_sol: column %d of %d is out of its "
                        "bounds\n",
                        j, n);
                exit(99);
            }
        }
        int* ind = malloc(sizeof(int) * (size_t)(n + 1));
        double* val = malloc(sizeof(double) * (size_t)(n + 1));
        if (ind == NULL || val == NULL) {
            abort();
        }
        for (int i = 1; i <= m; ++i) {
            const int len = glp_get_mat_row(P, i, ind, val);
            double activity = 0.0;
            for (int k = 1; k <= len; ++k) {
                activity += val[k] * x[ind[k]];
            }
            if (!within(glp_get_row_type(P, i), glp_get_row_lb(P, i), glp_get_row_ub(P, i),
                        activity)) {
                fprintf(stderr,
                        "fault_shim: glp_ios_heur_sol: row %d of %d is out of its "
                        "bounds\n",
                        i, m);
                exit(99);
            }
        }
        free(ind);
        free(val);
    }
    return NEXT(heur_sol_fn, "glp_ios_heur_sol")(tree, x);
}

int glp_intopt(glp_prob* P, const glp_iocp* parm)
{
    const enum fault f = fault_for("glp_intopt", ++intopt_calls);
    const int early = without_solving(f);
    if (early >= 0) {
        return early;
    }
    if (f == ERROR) {
        glp_add_cols(P, -1);
    }
    inside_intopt = 1;
    const int result = NEXT(intopt_fn, "glp_intopt")(P, parm);
    inside_intopt = 0;
    misreport(f, P, &forced_mip);
    return result;
}

int glp_get_status(glp_prob* P)
{
    return P == forced_lp ? forced_status : NEXT(status_fn, "glp_get_status")(P);
}

int glp_mip_status(glp_prob* P)
{
    return P == forced_mip ? forced_status : NEXT(status_fn, "glp_mip_status")(P);
}
