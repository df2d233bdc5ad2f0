// Both local back ends over one seeded run of random operations.
