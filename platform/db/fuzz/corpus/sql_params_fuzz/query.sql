SELECT * FROM REVISTAS WHERE ID = :id AND NOMBRE LIKE ':no' || "a:b" -- :c
/* :d */ AND X = :id::text AND Y = :y2