/* The same run as perfect_rolls, making the same GLPK calls in plain C with no checks, no
 * owners and no C++ runtime: the yardstick for what the program's own code costs. */
#include <glpk.h>
#include <stdio.h>
#include <stdlib.h>

static int add_named_column(glp_prob* lp, float coef)
{
    char name[10] = {0};
    int j = glp_add_cols(lp, 1);
    snprintf(name, sizeof name, "rouleau%d", j);
    glp_set_col_name(lp, j, name);
    glp_set_col_bnds(lp, j, GLP_LO, 0.0, 0.0);
    glp_set_obj_coef(lp, j, coef);
    return j;
}

static int* price(int y1, int y2, int y3, int y4)
{
    int ia[5] = {0, 1, 1, 1, 1};
    int ja[5] = {0, 1, 2, 3, 4};
    double ar[5] = {0.0, 45.0, 36.0, 31.0, 14.0};
    glp_prob* p = glp_create_prob();
    glp_set_prob_name(p, "rouleaux-parfaits");
    glp_set_obj_dir(p, GLP_MAX);
    glp_add_rows(p, 1);
    glp_set_row_name(p, 1, "taille0");
    glp_set_row_bnds(p, 1, GLP_UP, 0.0, 100.0);
    add_named_column(p, (float)y1);
    add_named_column(p, (float)y2);
    add_named_column(p, (float)y3);
    add_named_column(p, (float)y4);
    for (int j = 1; j <= 4; j++) {
        glp_set_col_kind(p, j, GLP_IV);
    }
    glp_load_matrix(p, 4, ia, ja, ar);
    glp_simplex(p, NULL);
    glp_intopt(p, NULL);
    int* a = malloc(5 * sizeof *a);
    a[0] = (int)glp_get_obj_val(p);
    for (int j = 1; j <= 4; j++) {
        a[j] = (int)glp_mip_col_val(p, j);
    }
    printf("a1 = %d; a2 = %d; a3 = %d; a4 = %d\n", a[1], a[2], a[3], a[4]);
    glp_delete_prob(p);
    return a;
}

int main(void)
{
    static const char* row_name[4] = {"taille0", "taille1", "taille2", "taille3"};
    static const double demand[4] = {97.0, 610.0, 395.0, 211.0};
    int ia[1001];
    int ja[1001];
    double ar[1001];
    glp_prob* lp = glp_create_prob();
    glp_set_prob_name(lp, "rouleaux-parfaits");
    glp_set_obj_dir(lp, GLP_MIN);
    glp_add_rows(lp, 4);
    for (int i = 1; i <= 4; i++) {
        glp_set_row_name(lp, i, row_name[i - 1]);
        glp_set_row_bnds(lp, i, GLP_LO, demand[i - 1], 0.0);
    }
    for (int i = 1; i <= 4; i++) {
        add_named_column(lp, 1.0F);
        ia[i] = i, ja[i] = i, ar[i] = 1.0;
    }
    int k = 4;
    int nb_coeffs = 4;
    int z_cost = 0;
    do {
        glp_load_matrix(lp, nb_coeffs, ia, ja, ar);
        printf("k=%d\n", k);
        glp_simplex(lp, NULL);
        double z = glp_get_obj_val(lp);
        double y[5];
        for (int i = 1; i <= 4; i++) {
            y[i] = glp_get_row_dual(lp, i);
        }
        printf("z = %g; y1 = %g; y2 = %g; y3 = %g; y4 = %g\n", z, y[1], y[2], y[3], y[4]);
        int* a = price((int)y[1], (int)y[2], (int)y[3], (int)y[4]);
        z_cost = a[0];
        if (z_cost > 1) {
            k = add_named_column(lp, 1.0F);
            for (int i = 1; i <= 4; i++) {
                nb_coeffs++;
                ia[nb_coeffs] = i, ja[nb_coeffs] = k, ar[nb_coeffs] = a[i];
            }
        }
        free(a);
    } while (z_cost > 1);
    printf("z = %g; x1 = %g; x2 = %g; x3 = %g; x4 = %g\n", glp_get_obj_val(lp),
           glp_get_col_prim(lp, 1), glp_get_col_prim(lp, 2), glp_get_col_prim(lp, 3),
           glp_get_col_prim(lp, 4));
    glp_delete_prob(lp);
    glp_free_env();
    return 0;
}
