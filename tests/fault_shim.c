/* Preloaded into perfect_rolls to make one of its solves misbehave.
 *
 *   FAULT_CALL  glp_simplex or glp_intopt
 *   FAULT_AT    which of the program's calls of it, counting from 1
 *   FAULT_MODE  fail:  return GLP_EFAIL without solving
 *               skip:  return 0 without solving
 *               undef: solve, then report the solution status as GLP_UNDEF
 *               feas:  solve, then report the solution status as GLP_FEAS
 *
 * glp_intopt solves its subproblems by calling glp_simplex through the library's exported symbol,
 * so those calls come here too: they are passed through and not counted, so that FAULT_AT counts
 * the program's own calls only. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <glpk.h>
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

/* The mode if this is the call to disturb, NULL otherwise. */
static const char* fault_for(const char* call, int count)
{
    const char* target = getenv("FAULT_CALL");
    const char* at = getenv("FAULT_AT");
    const char* mode = getenv("FAULT_MODE");
    if (target == NULL || at == NULL || mode == NULL || strcmp(target, call) != 0 ||
        atoi(at) != count)
        return NULL;
    return mode;
}

/* Applies mode to a solve that would return solve's result; *forced names the problem whose
 * status is then misreported. */
static int disturb(const char* mode, glp_prob* P, int result_of_solve, glp_prob** forced)
{
    if (strcmp(mode, "undef") == 0 || strcmp(mode, "feas") == 0) {
        *forced = P;
        forced_status = strcmp(mode, "undef") == 0 ? GLP_UNDEF : GLP_FEAS;
        return result_of_solve;
    }
    return strcmp(mode, "fail") == 0 ? GLP_EFAIL : 0;
}

static int solves(const char* mode)
{
    return mode == NULL || strcmp(mode, "undef") == 0 || strcmp(mode, "feas") == 0;
}

int glp_simplex(glp_prob* P, const glp_smcp* parm)
{
    if (inside_intopt)
        return NEXT(simplex_fn, "glp_simplex")(P, parm);
    const char* mode = fault_for("glp_simplex", ++simplex_calls);
    const int result = solves(mode) ? NEXT(simplex_fn, "glp_simplex")(P, parm) : 0;
    return mode == NULL ? result : disturb(mode, P, result, &forced_lp);
}

int glp_intopt(glp_prob* P, const glp_iocp* parm)
{
    const char* mode = fault_for("glp_intopt", ++intopt_calls);
    int result = 0;
    if (solves(mode)) {
        inside_intopt = 1;
        result = NEXT(intopt_fn, "glp_intopt")(P, parm);
        inside_intopt = 0;
    }
    return mode == NULL ? result : disturb(mode, P, result, &forced_mip);
}

int glp_get_status(glp_prob* P)
{
    return P == forced_lp ? forced_status : NEXT(status_fn, "glp_get_status")(P);
}

int glp_mip_status(glp_prob* P)
{
    return P == forced_mip ? forced_status : NEXT(status_fn, "glp_mip_status")(P);
}
